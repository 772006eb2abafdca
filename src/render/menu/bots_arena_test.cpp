// The bots page against a real single-player arena: a bot added from the page takes the hull,
// persona, gear, bench and team it is given there, and the next snapshot and pilot state show
// each change; a slider dragged faster than the arena's command allowance still ends where the
// drag ended.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/menu/bots_layout.h"
#include "render/menu/menu.h"
#include "server/arena.h"
#include "server/single.h"
#include "transport/pipe.h"
#include "ui/kit.h"

namespace render {
namespace {

using platform::Key;

struct Match {
  std::unique_ptr<server::Arena> arena;
  std::unique_ptr<client::Client> cl;
  std::unique_ptr<Game> g;
  platform::Input in;
  platform::ScopedInput scope{&in};
  server::Nanos now = 1'000'000'000;

  Match() {
    server::singleConfig s;
    s.seed = 5;
    s.playerShip = "warbird";
    s.botShips = {"javelin", "spider", "shark"};
    auto made = server::NewArena(server::SingleArenaConfig(s, false));
    EXPECT_TRUE(made.ok()) << made.error().Text();
    arena = std::move(*made);
    // The arena's clock runs at the frame loop's pace: one update is 1/120 s.
    arena->clock = [this] { return now; };
    auto [c, sv] = transport::NewPipe();
    arena->Attach(std::move(sv));
    auto joined = client::New(std::shared_ptr<transport::Conn>(std::move(c)), "You");
    EXPECT_TRUE(joined.ok());
    cl = std::move(*joined);
    arena->Tick(0);
    cl->Poll();
    EXPECT_TRUE(cl->Ready());
    g = Game::New(cl.get(), [this](double dt) { arena->Tick(dt); });
    g->muted = true;
    g->SkipTitle();
    tick();
  }

  void tick() {
    now += 8'333'333;
    in.BeginTick();
    (void)g->Update();
  }
  void ticks(int n) {
    for (int i = 0; i < n; i++) tick();
  }
  void key(Key k) {
    in.OnKey(static_cast<int>(k), true);
    tick();
    in.OnKey(static_cast<int>(k), false);
    tick();
  }
  void at(int x, int y) { in.OnCursor(x, y); }
  void click(const Rect& r) {
    at(r.MinX + r.W() / 2, r.MinY + r.H() / 2);
    in.OnMouseButton(0, true);
    ticks(2);
    in.OnMouseButton(0, false);
    ticks(3);  // the arena answers within a tick
  }
  // Row r of the bots page, or an empty row when there is none.
  pilotRow row(size_t r) const {
    const botsRects l = g->botsLayout();
    return r < l.rows.size() ? l.rows[r] : pilotRow{};
  }
  const snapshot::Ship* ship(uint64_t id) const { return g->snap ? g->snap->ShipByID(id) : nullptr; }
};

TEST(BotsArena, ABotAddedFromThePageTakesItsHullPersonaGearBenchAndTeam) {
  Match m;
  m.key(Key::Escape);
  m.click(m.g->menuLayout().bots);
  ASSERT_EQ(m.g->menuPage, kPageBots);
  const int before = m.g->botCount();

  m.click(m.g->botsLayout().add);
  ASSERT_EQ(m.g->botCount(), before + 1);
  const size_t last = m.g->snap->Ships.size() - 1;
  ASSERT_LT(last, static_cast<size_t>(kBotRows));
  const uint64_t id = m.g->snap->Ships[last].ID;
  ASSERT_TRUE(m.ship(id)->IsBot);

  // Hull: the last roster entry, by its name in the list.
  const auto& roster = m.cl->Loadouts();
  ASSERT_FALSE(roster.empty());
  const Rect hullBox = m.row(last).shipBtn;
  m.click(hullBox);
  m.click(ui::ddOptionRects(hullBox, static_cast<int>(roster.size())).back());
  EXPECT_EQ(m.ship(id)->HullType, roster.back().HullType);
  EXPECT_EQ(m.ship(id)->Name, roster.back().Name);

  const Rect personaBox = m.row(last).persona;
  m.click(personaBox);
  m.click(ui::ddOptionRects(personaBox, 7)[3]);
  EXPECT_EQ(m.ship(id)->PersonaName, "Sniper");

  // Gear: the slider dragged to its far end pins the top tier, and the bot is kitted for it.
  const sim::ShipStats stockStats = m.ship(id)->Stats;
  const Rect slide = m.row(last).gearSlide;
  m.at(slide.MinX + 2, slide.MinY + 4);
  m.in.OnMouseButton(0, true);
  m.ticks(2);
  m.at(slide.MaxX + 20, slide.MinY + 4);
  m.ticks(20);
  m.in.OnMouseButton(0, false);
  m.ticks(3);
  EXPECT_EQ(m.cl->BotManual(id), std::make_pair(true, 1.0));
  EXPECT_DOUBLE_EQ(m.cl->BotProgress(id).Tier, 1.0);
  EXPECT_GT(m.cl->GearPower(id, m.ship(id)->HullType), 0.9) << "the best items its hull allows";
  EXPECT_NE(m.ship(id)->Stats, stockStats);

  m.click(m.row(last).toggle);
  EXPECT_TRUE(m.ship(id)->Benched);
  EXPECT_FALSE(m.ship(id)->Alive);

  const int64_t freq = m.ship(id)->Freq;
  const Rect f = m.row(last).freq;
  m.click(Rect{f.MaxX - 4, f.MinY, f.MaxX, f.MaxY});  // the right half steps up
  EXPECT_EQ(m.ship(id)->Freq, (freq + 1) % 100);

  m.click(m.row(last).toggle);
  EXPECT_FALSE(m.ship(id)->Benched);
  EXPECT_TRUE(m.ship(id)->Alive);

  m.click(m.g->botsLayout().remove);
  EXPECT_EQ(m.g->botCount(), before);
  EXPECT_EQ(m.ship(id), nullptr) << "the last bot of the list goes";
}

TEST(BotsArena, AFastSliderDragEndsOnItsLastValueDespiteTheRateLimit) {
  Match m;
  m.key(Key::Escape);
  m.click(m.g->menuLayout().bots);
  const size_t r = 1;  // the first bot
  const uint64_t id = m.row(r).ship->ID;
  const Rect slide = m.row(r).gearSlide;
  const int y = slide.MinY + 4;
  m.at(slide.MinX, y);
  m.in.OnMouseButton(0, true);
  m.tick();
  // Two seconds of sweeping end to end, a new value on almost every update; unpaced, the arena
  // would refuse seven sends in eight by the end.
  for (int i = 0; i < 239; i++) {
    const int phase = i % 16;
    const int x = phase < 8 ? slide.MinX + phase * 12 : slide.MaxX - (phase - 8) * 12;
    m.at(x, y);
    m.tick();
  }
  m.at(slide.MinX + 39, y);  // 0.4
  m.tick();
  m.in.OnMouseButton(0, false);
  m.ticks(3);
  EXPECT_EQ(m.cl->BotManual(id), std::make_pair(true, 0.4));
  EXPECT_NEAR(m.cl->BotProgress(id).Tier, 0.4, 1e-9);
}

}  // namespace
}  // namespace render
