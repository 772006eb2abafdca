// The pilot's log page: scoping by program run, the summary it charts, the tabs and the list's
// wheel and drag as a player drives them, and what the page draws from a log sent by the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "render/menu/log_fixture_test.h"
#include "render/menu/log_page.h"
#include "render/menu/menu_fixture_test.h"

namespace render::menutest {
namespace {

using loadout::LogEntry;

// Checks the log page from its plain functions up to the whole page. The first two tests call
// scopedLog and deriveLogStats on small hand-made lists. The others send a log through MenuRig,
// set input or page fields, and then read the game's fields or the recorded text draws. Lists are
// written newest first, as the page expects them.
TEST(LogScope, ThisSessionIsTheLatestRunThatLoggedAnything) {
  const std::vector<LogEntry> mixed = {logKill("a", 3), logKill("b", 3), logKill("c", 2), logKill("d", 0)};
  const std::vector<LogEntry> unnumbered = {logKill("a", 0), logKill("b", 0)};
  struct Case {
    const std::vector<LogEntry>* log;
    int64_t scope;
    std::string want;
  } cases[] = {
      {&mixed, 0, "ab"},   {&mixed, 1, "cd"},      {&mixed, 2, "abcd"}, {&mixed, 7, "abcd"},
      {&unnumbered, 0, "ab"}, {&unnumbered, 1, ""},  // no run numbers: all of it is this session
  };
  for (const Case& c : cases) {
    std::string got;
    // Joining the names checks which entries were kept and their order in one comparison.
    for (const LogEntry& e : scopedLog(*c.log, c.scope)) got += e.Victim;
    EXPECT_EQ(got, c.want) << "scope " << c.scope;
  }
  // With no entries there is no largest Session to look up, so this covers the guard for the empty
  // log.
  EXPECT_TRUE(scopedLog({}, 0).empty());
}

TEST(LogStats, SeriesRunOldestFirstAndPrizesCountForNeither) {
  // Newest first, as the economy keeps it.
  const std::vector<LogEntry> log = {logKill("Rook", 1, 900), logPrize("KING OF THE HILL", 800),
                                     logDeath("Vega", 600), logKill("", 1, 700), logKill("Rook", 1, 650)};
  const ui::logStats s = deriveLogStats(log);
  // Read the list from its end: kill, unnamed kill, death, prize, kill. The prize is the fourth
  // point and repeats the counts before it.
  EXPECT_EQ(s.killSeries, (std::vector<double>{1, 2, 2, 2, 3}));
  EXPECT_EQ(s.deathSeries, (std::vector<double>{0, 0, 1, 1, 1}));
  EXPECT_EQ(s.creditSeries, (std::vector<double>{650, 700, 600, 800, 900}));
  // Before the first death the ratio equals the kills, 1 then 2; at the end it is 3 kills to 1
  // death.
  EXPECT_EQ(s.kdSeries, (std::vector<double>{1, 2, 2, 2, 3}));
  // The unnamed victim is missing here, though it is one of the 3 kills below.
  EXPECT_EQ(s.victims, (std::map<std::string, int64_t>{{"Rook", 2}}));
  EXPECT_EQ(s.killers, (std::map<std::string, int64_t>{{"Vega", 1}}));
  EXPECT_EQ(s.kills, 3);
  EXPECT_EQ(s.deaths, 1);
}

TEST(LogPage, TabsKeysAndBack) {
  MenuRig r;
  r.pilotState(withLog(manyKills(20)));
  r.openMenu();
  r.click(r.layout().pilotLog);
  ASSERT_EQ(r.g.menuPage, kPageLog);
  const logRects l = logLayout(r.layout().x0);
  // Nine rows of 18 pixels are 162, so a list that starts at 444 ends at 606.
  EXPECT_EQ(l.list, (Rect{l.panel.MinX + 24, 444, l.panel.MinX + 720, 606}));

  // Starts away from 0, otherwise the reset by the scope tab could not be seen.
  r.g.logScroll = 3;
  r.click(l.scopeTabs[2]);
  EXPECT_EQ(r.g.logScope, 2);
  EXPECT_EQ(r.g.logScroll, 0) << "a scope change returns the list to its top";
  r.click(l.chartTabs[3]);
  EXPECT_EQ(r.g.logChart, 3);
  // The focus ring: "<< BACK", three scope tabs, four chart tabs; Enter runs the focused one.
  r.in.OnCursor(2, 2);
  // From "<< BACK" at 0, two steps down reach index 2, the second scope tab, which sets scope 1.
  r.g.menuFocus = 0;
  r.key(Key::Down);
  r.key(Key::Down);
  r.key(Key::Enter);
  EXPECT_EQ(r.g.logScope, 1);
  // The ring has eight entries, so four steps up from 2 go 1, 0, 7, 6, and 6 is the chart tab with
  // index 2.
  for (int i = 0; i < 4; i++) r.key(Key::Up);  // from the second scope tab round to the third chart tab
  r.key(Key::Enter);
  EXPECT_EQ(r.g.logChart, 2);

  // The choices outlive the page.
  r.click(l.back);
  EXPECT_EQ(r.g.menuPage, kPageMain);
  r.click(r.layout().pilotLog);
  EXPECT_EQ(r.g.logScope, 1);
  EXPECT_EQ(r.g.logChart, 2);
}

TEST(LogPage, WheelAndScrollBarDrag) {
  MenuRig r;
  r.pilotState(withLog(manyKills(10)));
  r.openMenu();
  r.g.menuPage = kPageLog;
  const logRects l = logLayout(r.layout().x0);
  r.moveTo(l.list);
  // Scrolling by -3 asks for row 3, and the limit of 10 - 9 brings it back to 1.
  r.in.OnScroll(0, -3);
  r.tick();
  EXPECT_EQ(r.g.logScroll, 1) << "10 entries in 9 rows scroll by one at most";
  r.in.OnScroll(0, 0.5);
  r.tick();
  EXPECT_EQ(r.g.logScroll, 1) << "less than a notch does nothing";
  r.in.OnScroll(0, 4);
  r.tick();
  EXPECT_EQ(r.g.logScroll, 0);

  // Forty entries in nine rows raise the limit to 31, which the drag cases below count on.
  r.pilotState(withLog(manyKills(40)));
  r.tick();
  struct Case {
    int dy;  // cursor below the track's top
    int64_t want;
  } cases[] = {{0, 0}, {162, 31}, {81, 16}, {-50, 0}, {400, 31}};
  // The press has to land on the track, as a drag starts nowhere else.
  r.in.OnCursor(l.track.MinX + 4, l.track.MinY);
  r.in.OnMouseButton(0, true);
  r.tick();
  ASSERT_TRUE(r.g.logScrollDrag);
  for (const Case& c : cases) {
    // Once held, the drag follows the cursor wherever it goes.
    r.in.OnCursor(100, l.track.MinY + c.dy);
    r.tick();
    EXPECT_EQ(r.g.logScroll, c.want) << c.dy;
  }
  r.in.OnMouseButton(0, false);
  r.tick();
  EXPECT_FALSE(r.g.logScrollDrag);
  r.in.OnCursor(l.track.MinX + 4, l.track.MinY + 10);
  r.tick();
  // The 31 is left from the last case; a drag still active at 10 pixels would have set 2.
  EXPECT_EQ(r.g.logScroll, 31) << "released: the cursor no longer moves the list";

  // A press on the list beside the track starts no drag.
  r.moveTo(l.list);
  r.in.OnMouseButton(0, true);
  r.tick();
  EXPECT_FALSE(r.g.logScrollDrag);
  r.in.OnMouseButton(0, false);
  r.tick();
}

TEST(LogPage, DrawsTheHeaderAndRowsOfTheScopedLog) {
  MenuRig r;
  r.world.Ships[0].Exp = 1234;
  r.snapshot();
  std::vector<LogEntry> log = {logDeath("KillerWithALongName", 900),  // 19 bytes
                               logPrize("TEAM DEATHMATCH PRIZE ROUND", 900, 250),
                               logKill("VictimWithLongNam", 2, 650, 120, 35), logKill("Rook", 2, 530)};
  // logDeath and logPrize leave Session at 0, so all four are put into run 2 before the older
  // entry is added.
  for (LogEntry& e : log) e.Session = 2;
  log.push_back(logKill("Old", 1));  // an earlier run: not this session
  r.pilotState(withLog(log, 4321));
  r.openMenu();
  r.g.menuPage = kPageLog;
  r.tick();
  r.draw();
  const int x = r.layout().x0 + 24;
  EXPECT_TRUE(drawnAt(textOf(r, "PILOT'S LOG"), x, 138));
  // The prize counts as neither kill nor death. EXP comes from the ship in the snapshot and the
  // credits from the pilot state, not from the log entries.
  EXPECT_TRUE(r.drewLabel("Kills 2   Deaths 1   K/D 2.00   EXP 1234   Credits 4321"));
  EXPECT_TRUE(drawnAt(textOf(r, "killed by KillerWithALon.."), x + 96, 458));
  EXPECT_TRUE(drawnAt(textOf(r, "won TEAM DEATHMATCH PRIZ.."), x + 96, 476));
  // The name has 17 bytes, one over the limit, and so loses three to make room for the dots. Its
  // baseline is the third row's, 458 + 2 * 18 = 494.
  EXPECT_TRUE(drawnAt(textOf(r, "destroyed VictimWithLong.."), x + 96, 494));
  EXPECT_TRUE(drawnAt(textOf(r, "+35 exp"), x + 406, 494));
  EXPECT_TRUE(r.drewLabel("+250"));
  EXPECT_TRUE(drawnAt(textOf(r, "12:00:00"), x, 458));
  EXPECT_FALSE(r.drewText("destroyed Old"));
  EXPECT_FALSE(r.drewText("No combat yet. Your kills and deaths will show up here."));

  // Drawing again is enough, with no update between, because drawLogMenu scopes the log on each
  // call.
  r.g.logScope = 1;
  r.draw();
  EXPECT_TRUE(r.drewLabel("Kills 1   Deaths 0   K/D 1.00   EXP 1234   Credits 4321")) << "EXP and credits are current";
  // The older kill is now the only entry and takes the first row.
  EXPECT_TRUE(drawnAt(textOf(r, "destroyed Old"), x + 96, 458));
}

TEST(LogPage, ChartsOfEmptyAndDegenerateLogs) {
  const std::string notEnough = "not enough data yet - fight a few rounds";
  struct Case {
    const char* name;
    std::vector<LogEntry> log;
    // The message is expected for fewer than two points and also for series that are zero
    // throughout. Two deaths without credits leave only chart 0 something to show, and two prizes
    // only the credits.
    std::vector<bool> notEnoughByChart;  // charts 0, 1, 2
  } cases[] = {
      {"empty", {}, {true, true, true}},
      {"one entry", {logKill("Rook", 0, 100)}, {true, true, true}},
      {"two deaths", {logDeath("Rook", 0), logDeath("Vega", 0)}, {false, true, true}},
      {"prizes only", {logPrize("FFA", 300), logPrize("FFA", 200)}, {true, false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MenuRig r;
    r.pilotState(withLog(c.log));
    r.openMenu();
    r.g.menuPage = kPageLog;
    // The cursor stays here for all three charts, so the check for a missing tooltip is not passed
    // merely for want of hovering.
    r.in.OnCursor(400, 300);  // over the chart: a tooltip would show
    r.tick();
    for (int chart = 0; chart < 3; chart++) {
      r.g.logChart = chart;
      r.draw();
      EXPECT_EQ(r.drewText(notEnough), c.notEnoughByChart[static_cast<size_t>(chart)]) << "chart " << chart;
      if (c.log.size() < 2) {
        EXPECT_FALSE(r.drewText("credits: 100")) << "no tooltip on a single point";
      }
    }
    // What follows holds for the empty log only.
    if (!c.log.empty()) continue;
    EXPECT_TRUE(r.drewLabel("Kills 0   Deaths 0   K/D 0.00"));
    EXPECT_TRUE(r.drewText("No combat yet. Your kills and deaths will show up here."));
    r.g.logChart = 3;
    r.draw();
    const std::vector<std::string> t = r.texts();
    // The statistics keep two rankings, victims and killers, and with both empty the text is
    // expected twice.
    EXPECT_EQ(std::count(t.begin(), t.end(), "(none yet)"), 2);
  }
}

}  // namespace
}  // namespace render::menutest
