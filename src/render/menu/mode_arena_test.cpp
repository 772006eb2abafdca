// The game-mode page against a real single-player arena: a mode staged and applied with GO is the
// mode the arena runs, and the mode banner at the top of the play screen follows it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "render/menu/local_match_test.h"
#include "render/menu/menu.h"
#include "render/menu/mode_layout.h"
#include "ui/hit.h"
#include "ui/text.h"

namespace render {
namespace {

using platform::Key;

// The texts of one drawn frame.
bool drawsText(Game& g, const std::string& s) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  platform::Image screen = platform::NewImage(1280, 720);
  g.Draw(screen);
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == platform::CallOp::DrawText && c.Text == s) return true;
  }
  return false;
}

TEST(ModeArena, GoSwitchesTheArenasModeAndTheBannerFollows) {
  menutest::LocalMatch lm(false, 5);
  ASSERT_TRUE(lm.ok());
  client::Client* cl = lm.cl.get();
  Game* g = lm.g.get();
  ASSERT_TRUE(cl->Admin()) << "the local player of single player is an admin";
  g->Layout(1280, 720);
  menutest::Player p{g};
  for (int i = 0; i < 30; i++) p.tick();
  ASSERT_NE(g->snap, nullptr);
  ASSERT_EQ(ui::modeKey(g->snap->Mode.Name), "ffa");

  p.key(Key::Escape);
  p.key(Key::M);
  ASSERT_EQ(g->menuPage, kPageMode);
  const modeRects m = modeLayout(g->menuLayout().x0);
  p.click(m.modes[1]);    // TEAM DEATHMATCH, 20 kills
  p.click(m.targets[4]);  // +5
  p.click(m.prizes[2]);   // +100
  const int64_t prize = cl->Rules().Economy.ModePrize + 100;
  ASSERT_TRUE(g->modeStagePending());
  p.click(m.go);
  for (int i = 0; i < 30; i++) p.tick();

  const snapshot::ModeState& now = g->snap->Mode;
  EXPECT_EQ(now.Name, "TEAM DEATHMATCH");
  EXPECT_EQ(now.Target, 25);
  EXPECT_EQ(now.Prize, prize);
  EXPECT_FALSE(g->modeStagePending()) << "GO goes dark once the arena runs the staged mode";
  EXPECT_EQ(g->menuPage, kPageMode);
  for (const snapshot::Ship& sh : g->snap->Ships) EXPECT_EQ(sh.Score, 0) << sh.Name;

  p.key(Key::Escape);
  p.key(Key::Escape);
  ASSERT_FALSE(g->menuOpen);
  EXPECT_TRUE(drawsText(*g, "TEAM DEATHMATCH")) << "the mode banner names the new mode";

  // And back to free-for-all: the banner names it in turn.
  p.key(Key::Escape);
  p.key(Key::M);
  p.click(modeLayout(g->menuLayout().x0).modes[0]);
  p.click(modeLayout(g->menuLayout().x0).go);
  for (int i = 0; i < 30; i++) p.tick();
  EXPECT_EQ(g->snap->Mode.Name, "FREE-FOR-ALL");
  p.key(Key::Escape);
  p.key(Key::Escape);
  EXPECT_TRUE(drawsText(*g, "FREE-FOR-ALL"));
  EXPECT_FALSE(drawsText(*g, "TEAM DEATHMATCH"));
}

}  // namespace
}  // namespace render
