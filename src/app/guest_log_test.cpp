// A LAN guest's pilot's log page against a real host: the host in this process, the guest's game
// joined over TCP through the launcher's own connect hook.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/inprocess.h"
#include "app/launcher_hooks.h"
#include "app/testing_util.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "render/game_fixture_test.h"
#include "render/menu/menu.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// The host steps and its own client reads at 120 a second while the guest's game updates with
// its menu on the pilot's log page; the page as drawn: each text of it.
struct GuestOnLogPage {
  apptest::ConfigHome home;
  std::optional<Started> host;
  std::string addr;
  render::ConnectResult joined;
  std::unique_ptr<render::Game> g;
  render::Keys keys;
  platform::Recorder rec;

  GuestOnLogPage() {
    HostOptions opts;
    opts.Port = "0";
    opts.Bots = 2;
    auto started = startHost(apptest::QuickSingle(), opts);
    if (!started.ok()) {
      ADD_FAILURE() << started.error().Text();
      return;
    }
    host.emplace(std::move(*started));
    addr = "127.0.0.1:" + host->hostAddr().substr(host->hostAddr().rfind(':') + 1);
    joined = connect("");
    if (!joined.Result.Client) {
      ADD_FAILURE() << "no join: " << (joined.Err ? joined.Err->Text() : "no answer");
      return;
    }
    g = render::Game::New(joined.Result.Client, nullptr);
    g->muted = true;
    keys.press(platform::Key::Escape);
    update();
    keys.release(platform::Key::Escape);
    update();
    g->menuPage = render::kPageLog;
  }
  ~GuestOnLogPage() {
    g.reset();
    joined = {};
    if (host) host->shutdown();
  }

  // A join through the launcher's connect hook presenting token, stepping the host until it is
  // answered.
  render::ConnectResult connect(const std::string& token) {
    std::shared_ptr<render::startChan> ch = launcherHooks("", 0, 4, apptest::QuickSingle()).Connect(addr, "Guest", token);
    for (int k = 0; k < 2000; k++) {
      if (auto r = ch->TryTake()) return std::move(*r);
      step();
    }
    return {.Result = {}, .Err = base::Error("no answer")};
  }
  void step() {
    host->pump(1.0 / 120);
    host->client->Poll();
    std::this_thread::sleep_for(1ms);
  }
  void update() {
    step();
    if (g) keys.tick(*g);
  }
  std::vector<std::string> page() {
    platform::ScopedRenderer scope{&rec};
    rec.Reset();
    g->drawLogMenu(platform::NewImage(1280, 720));
    std::vector<std::string> out;
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == platform::CallOp::DrawText) out.push_back(c.Text);
    }
    return out;
  }
  bool shows(const std::string& text) {
    for (const std::string& t : page()) {
      if (t == text) return true;
    }
    return false;
  }
  // Updates until the page shows text, within a generous deadline (a few take it on a quiet
  // machine); how many it took.
  std::optional<int> updatesUntilShown(const std::string& text) {
    for (int k = 0; k < 3000; k++) {
      if (shows(text)) return k;
      update();
    }
    return std::nullopt;
  }

  server::Arena& arena() { return *host->arena; }
  sim::Ship& guestShip() { return *arena().world.FindShip(joined.Result.Client->MyID()); }
  // A bot on another freq than the guest's.
  sim::Ship& bot() {
    for (auto& s : arena().world.Ships) {
      if (s->IsBot && s->Freq != guestShip().Freq) return *s;
    }
    ADD_FAILURE() << "no bot";
    return *arena().world.Ships.front();
  }
};

// What the host records for the guest (a death, one by its own bomb, a kill, a mode's prize) is
// on the guest's open page within a few updates: the rows, and no longer the line of an empty log.
TEST(GuestLog, TheOpenPageShowsWhatTheHostRecords) {
  GuestOnLogPage t;
  ASSERT_TRUE(t.g);
  const std::string empty = "No combat yet. Your kills and deaths will show up here.";
  ASSERT_TRUE(t.updatesUntilShown(empty));

  t.arena().world.kill(t.guestShip(), t.arena().Player(), nullptr);
  EXPECT_TRUE(t.updatesUntilShown("killed by You")) << "the death";
  EXPECT_FALSE(t.shows(empty));
  // A death by one's own bomb names no killer: its row says whose bomb it was.
  t.arena().world.kill(t.guestShip(), &t.guestShip(), nullptr);
  EXPECT_TRUE(t.updatesUntilShown("killed by your own bomb")) << "the death by its own bomb";

  // A kill that ends a first-to-one team deathmatch pays the mode's prize to the guest too.
  t.arena().setMode("tdm", 1, 250);
  const std::string victim = t.bot().Pilot;
  t.arena().world.kill(t.bot(), &t.guestShip(), nullptr);
  EXPECT_TRUE(t.updatesUntilShown("destroyed " + victim)) << "the kill";
  EXPECT_TRUE(t.updatesUntilShown("won TEAM DEATHMATCH")) << "the prize";
  EXPECT_EQ(t.joined.Result.Client->PilotLog().size(), 4u);
}

// Two games presenting one token (two windows share the kept tokens) would each fly a copy of
// the pilot: a death of one lands in the accounts and never on the other's page, and each save
// overwrites the other's. The second is turned away with the reason while the first flies; once
// the first has left, the token joins with the pilot as the host kept it.
TEST(GuestLog, ASecondGameOnAFlyingPilotIsTurnedAway) {
  GuestOnLogPage t;
  ASSERT_TRUE(t.g);
  const std::string token = t.joined.Result.Client->Token();
  ASSERT_FALSE(token.empty());
  t.arena().world.kill(t.guestShip(), t.arena().Player(), nullptr);
  ASSERT_TRUE(t.updatesUntilShown("killed by You"));

  render::ConnectResult second = t.connect(token);
  ASSERT_TRUE(second.Err) << "a second game joined on the same pilot";
  EXPECT_TRUE(second.PilotInAnotherGame) << second.Err->Text();
  EXPECT_NE(second.Err->Text().find("another game window"), std::string::npos) << second.Err->Text();
  EXPECT_FALSE(second.Result.Client);
  t.arena().world.kill(t.guestShip(), t.arena().Player(), nullptr);
  for (int k = 0; k < 3000 && t.joined.Result.Client->PilotLog().size() < 2; k++) t.update();
  EXPECT_EQ(t.joined.Result.Client->PilotLog().size(), 2u) << "the first game's page goes on";

  const uint64_t firstShip = t.joined.Result.Client->MyID();
  t.g.reset();
  t.joined = {};
  for (int k = 0; k < 3000 && t.arena().world.FindShip(firstShip); k++) t.step();
  render::ConnectResult again = t.connect(token);
  ASSERT_TRUE(again.Result.Client) << (again.Err ? again.Err->Text() : "no answer");
  for (int k = 0; k < 100 && again.Result.Client->PilotLog().size() < 2; k++) {
    t.step();
    again.Result.Client->Poll();
  }
  EXPECT_EQ(again.Result.Client->PilotLog().size(), 2u) << "the kept pilot's two deaths";
}

}  // namespace
}  // namespace app
