// The game-mode page against a hand-played server: what is staged on entry, the step buttons'
// bounds, the command GO sends, the keyboard, and the page closing when admin rights go.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "render/menu/menu_fixture_test.h"
#include "render/menu/mode_layout.h"
#include "render/menu/mode_stage.h"

namespace render::menutest {

namespace {

struct ModeRig : MenuRig {
  explicit ModeRig(snapshot::ModeState mode = {}) : MenuRig(Peer{.admin = true}) {
    world.Mode = std::move(mode);
    snapshot();
    tick();
    openMenu();
    key(Key::M);
    EXPECT_EQ(g.menuPage, kPageMode);
  }
  modeRects rects() const { return modeLayout(layout().x0); }
  std::vector<protocol::Command> setModes() {
    std::vector<protocol::Command> out;
    for (const protocol::Command& c : commands()) {
      if (c.Kind == 17) out.push_back(c);
    }
    return out;
  }
};

snapshot::ModeState running(std::string name, int64_t target, int64_t prize) {
  snapshot::ModeState m;
  m.Name = std::move(name);
  m.Target = target;
  m.Prize = prize;
  return m;
}

TEST(ModePage, EntryStagesTheRunningMode) {
  const int64_t rulesPrize = config::BuiltinGame().Economy.ModePrize;
  ASSERT_NE(rulesPrize, 0);
  {
    // Free-for-all reports prize 0, so the rules' prize is staged and GO is lit at once.
    ModeRig r;
    EXPECT_EQ(r.g.modeStageKey, "ffa");
    EXPECT_EQ(r.g.modeStageTarget, 0);
    EXPECT_EQ(r.g.modeStagePrize, rulesPrize);
    EXPECT_TRUE(r.g.modeStagePending());
    r.draw();
    EXPECT_TRUE(r.drewText("Now playing: FREE-FOR-ALL"));
    EXPECT_TRUE(r.drewText("Free-for-all has no objective - every pilot for themselves."));
    EXPECT_FALSE(r.drewLabel("+10")) << "no step buttons for free-for-all";
  }
  {
    ModeRig r(running("TEAM DEATHMATCH", 25, 800));
    EXPECT_EQ(r.g.modeStageKey, "tdm");
    EXPECT_EQ(r.g.modeStageTarget, 25);
    EXPECT_EQ(r.g.modeStagePrize, 800);
    EXPECT_FALSE(r.g.modeStagePending());
    r.draw();
    EXPECT_TRUE(r.drewText("KILLS TO WIN:  25"));
    EXPECT_TRUE(r.drewLabel("800"));
  }
  {
    // A target of 0 stages the mode's default.
    ModeRig r(running("KING OF THE HILL", 0, 0));
    EXPECT_EQ(r.g.modeStageKey, "koth");
    EXPECT_EQ(r.g.modeStageTarget, 60);
    EXPECT_EQ(r.g.modeStagePrize, rulesPrize);
  }
}

TEST(ModePage, ModeButtonsStageDefaultsAndStepsClamp) {
  ModeRig r(running("TEAM DEATHMATCH", 25, 800));
  r.click(r.rects().modes[3]);
  EXPECT_EQ(r.g.modeStageKey, "elim");
  EXPECT_EQ(r.g.modeStageTarget, 3);
  EXPECT_EQ(r.g.modeStagePrize, 800) << "the prize stays";
  r.click(r.rects().targets[5]);
  r.click(r.rects().modes[3]);
  EXPECT_EQ(r.g.modeStageTarget, 3) << "the staged mode again resets its target";

  struct stepCase {
    size_t mode;
    int64_t target;
    size_t step;  // index into the target steps
    int64_t want;
  };
  for (const stepCase& c : std::vector<stepCase>{
           {1, 3, 1, 1},                                                // tdm 3 - 5
           {2, 8, 0, 5},                                                // koth 8 - 10
           {3, 1, 2, 1},                                                // elim 1 - 1
           {1, 20, 4, 25},                                              // tdm 20 + 5
           {1, kModeValueMax - 2, 5, kModeValueMax},                    // capped at 2^30
           {1, std::numeric_limits<int64_t>::max(), 3, kModeValueMax},  // a server's huge value
       }) {
    r.click(r.rects().modes[c.mode]);
    r.g.modeStageTarget = c.target;
    r.click(r.rects().targets[c.step]);
    EXPECT_EQ(r.g.modeStageTarget, c.want) << kModes[c.mode].key << " " << c.target;
  }
  r.g.modeStagePrize = 300;
  r.click(r.rects().prizes[0]);
  EXPECT_EQ(r.g.modeStagePrize, 0);
  r.click(r.rects().prizes[3]);
  r.click(r.rects().prizes[2]);
  EXPECT_EQ(r.g.modeStagePrize, 600);
  EXPECT_TRUE(r.setModes().empty()) << "nothing is sent before GO";
}

TEST(ModePage, GoSendsTheStagedModeAndStaysOpen) {
  ModeRig r(running("TEAM DEATHMATCH", 25, 800));
  r.click(r.rects().modes[0]);
  r.g.modeStagePrize = 0;
  // Free-for-all has no step buttons to click: the prize row's place does nothing.
  r.click(r.rects().prizes[3]);
  EXPECT_EQ(r.g.modeStagePrize, 0);
  r.click(r.rects().go);
  const auto sent = r.setModes();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Mode, "ffa");
  EXPECT_EQ(sent[0].ModeTarget, 0);
  EXPECT_EQ(sent[0].ModePrize, 0);
  EXPECT_EQ(sent[0].ShipID, 0u);
  EXPECT_TRUE(sent[0].Hull.empty());
  EXPECT_EQ(r.g.menuPage, kPageMode);
  EXPECT_EQ(r.g.modeStageKey, "ffa");
}

TEST(ModePage, EnterActsBeforeAClickAndArrowsDoNot) {
  ModeRig r(running("TEAM DEATHMATCH", 25, 800));
  const modeRects m = r.rects();
  // Focus on GO (second in the list) with the cursor at rest; Enter and a click on "+1" together.
  r.in.OnCursor(2, 2);
  r.key(Key::Down);
  r.in.OnCursor(m.targets[3].MinX + 5, m.targets[3].MinY + 5);
  r.in.OnMouseButton(0, true);
  r.tick();
  r.in.OnMouseButton(0, false);
  r.in.OnKey(static_cast<int>(Key::Enter), true);
  r.tick();
  r.in.OnKey(static_cast<int>(Key::Enter), false);
  r.tick();
  // The cursor now rests on "+1", which is not in the focus list: the focus stayed on GO.
  EXPECT_EQ(r.g.modeStageTarget, 25) << "the activation key ended the tick";
  EXPECT_EQ(r.setModes().size(), 1u);

  // An arrow key and a click in one tick: the focus moves and the click still counts.
  r.in.OnMouseButton(0, true);
  r.tick();
  r.in.OnMouseButton(0, false);
  r.in.OnKey(static_cast<int>(Key::Down), true);
  r.tick();
  r.in.OnKey(static_cast<int>(Key::Down), false);
  r.tick();
  EXPECT_EQ(r.g.modeStageTarget, 26);
}

TEST(ModePage, ThePageClosesWhenAdminRightsGo) {
  ModeRig r;
  r.sendJoin(MenuRig::joinAck({.admin = false}));
  r.tick();
  r.tick();
  ASSERT_FALSE(r.cl->Admin());
  EXPECT_EQ(r.g.menuPage, kPageMain);
  r.key(Key::M);
  EXPECT_EQ(r.g.menuPage, kPageMain) << "M opens nothing without admin rights";
  r.draw();
  EXPECT_FALSE(r.drewText("GAME MODE"));
}

}  // namespace
}  // namespace render::menutest
