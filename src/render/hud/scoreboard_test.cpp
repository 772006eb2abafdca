// The scoreboard: its order across modes, the groups with their headers and values, and the
// clickable rows.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "platform/input.h"

#include "render/colors.h"
#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

struct Entry {
  uint64_t id;
  int64_t freq, score;
};

TEST(Scoreboard, Order) {
  const struct {
    const char* name;
    std::vector<Entry> ships;
    std::vector<uint64_t> want;
  } cases[] = {
      {"ffa: groups by score, ties by the lower freq", {{1, 0, 5}, {2, 1, 9}, {3, 2, 5}, {4, 3, 0}}, {2, 1, 3, 4}},
      {"ffa: the lower freq wins a tie even when listed later", {{1, 7, 5}, {2, 3, 5}}, {2, 1}},
      {"tdm: equal totals put freq 0 first, score inside a team",
       {{1, 0, 2}, {2, 1, 4}, {3, 0, 3}, {4, 1, 1}},
       {3, 1, 2, 4}},
      {"tdm: the higher team total first", {{1, 0, 9}, {2, 1, 6}, {3, 1, 6}}, {2, 3, 1}},
      {"negative freqs last, whatever their score", {{1, -1, 100}, {2, 0, 0}, {3, -1, 50}, {4, 1, 0}}, {2, 4, 1, 3}},
      {"ties keep snapshot order", {{5, 0, 3}, {4, 0, 3}, {6, 0, 3}}, {5, 4, 6}},
  };
  for (const auto& c : cases) {
    Scene s;
    for (const Entry& e : c.ships) {
      snapshot::Ship& sh = s.addShip(e.id, "p" + std::to_string(e.id));
      sh.Freq = e.freq;
      sh.Score = e.score;
    }
    s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
    std::vector<uint64_t> got;
    for (const scoreRow& r : s.g.scoreRows) got.push_back(r.shipID);
    EXPECT_EQ(got, c.want) << c.name;
  }
}

TEST(Scoreboard, TeamDeathmatchHeadersRowsAndPanelHeight) {
  Scene s;
  s.w.Mode.Name = "TEAM DEATHMATCH";
  s.w.Mode.Target = 10;
  s.w.Mode.Standings = {{0, 3}};  // freq 1 has no standing yet: 0
  const std::vector<Entry> ships = {{1, 0, 2}, {2, 1, 4}, {3, 0, 3}, {4, 1, 0}};
  for (const Entry& e : ships) {
    snapshot::Ship& sh = s.addShip(e.id, "p" + std::to_string(e.id));
    sh.Freq = e.freq;
    sh.Score = e.score;
  }
  s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
  const auto panel = s.calls(CallOp::FillRect);
  ASSERT_EQ(panel.size(), 1u);
  EXPECT_EQ(panel[0].Args, (std::vector<float>{1066, 120, 200, 22 + 17 * 2 + 15 * 4}));
  EXPECT_TRUE(textAt(s.text("DEATHMATCH"), 1074, 134, Color{150, 160, 190, 255}));
  const Color f0 = freqColor(0), f1 = freqColor(1);
  EXPECT_TRUE(textAt(s.text("Fq 0"), 1074, 157, f0));
  EXPECT_TRUE(textAt(s.text("3/10"), 1266 - 28 - 8, 157, f0));
  EXPECT_TRUE(textAt(s.text("p3"), 1084, 172, f0));
  EXPECT_TRUE(textAt(s.text(">p1"), 1084, 187, f0)) << "the followed ship";
  EXPECT_TRUE(textAt(s.text("Fq 1"), 1074, 204, f1));
  EXPECT_TRUE(textAt(s.text("0/10"), 1230, 204, f1));
  EXPECT_TRUE(textAt(s.text("p2"), 1084, 219, f1));
  ASSERT_EQ(s.g.scoreRows.size(), 4u);
  EXPECT_EQ(s.g.scoreRows[0].MinX, 1066);
  EXPECT_EQ(s.g.scoreRows[0].MinY, 159);
  EXPECT_EQ(s.g.scoreRows[0].MaxX, 1266);
  EXPECT_EQ(s.g.scoreRows[0].MaxY, 175);
  EXPECT_EQ(s.g.scoreRows[2].MinY, 206) << "a new group starts 17 px lower";
}

TEST(Scoreboard, EliminationGreysBenchedShipsAndShowsLivesAndOfflineComesLast) {
  Scene s;
  s.w.Mode.Name = "ELIMINATION";
  s.w.Mode.Standings = {{0, 2}};
  s.w.Mode.ShipLives = {{1, 3}};
  s.addShip(1, "me").Freq = 0;
  snapshot::Ship& out = s.addShip(2, "");
  out.Name = "bot-2";
  out.Freq = 0;
  out.Benched = true;
  s.addShip(3, "gone").Freq = -1;
  s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
  EXPECT_NE(s.text("LIVES LEFT"), nullptr);
  EXPECT_TRUE(textAt(s.text("2"), 1266 - 7 - 8, 157, freqColor(0))) << "the freq's standing";
  EXPECT_TRUE(textAt(s.text("3"), 1251, 172, freqColor(0))) << "own lives";
  EXPECT_TRUE(textAt(s.text("bot-2  OUT"), 1084, 187, Color{110, 114, 132, 255}));
  EXPECT_TRUE(textAt(s.text("0"), 1251, 187, Color{110, 114, 132, 255})) << "no lives entry counts 0";
  EXPECT_TRUE(textAt(s.text("OFFLINE"), 1074, 204, Color{120, 126, 150, 255}));
}

// Servers may send names of up to 24 characters; the name column is narrower. A long name is cut
// one blank short of its value, and the marks around it ("> ", "  OUT") stay whole.
TEST(Scoreboard, LongNamesStopShortOfTheirValue) {
  const std::string name24 = "WWWWWWWWWWWWWWWWWWWWWWWW";
  const struct {
    const char* mode;
    std::string pilot;
    bool focused, benched;
    int64_t score;
    std::string label;
  } cases[] = {
      {"FREE FOR ALL", name24, false, false, 7, name24.substr(0, 22)},
      {"FREE FOR ALL", name24, true, false, 123456, ">" + name24.substr(0, 16)},
      {"ELIMINATION", name24, true, true, 0, ">" + name24.substr(0, 16) + "  OUT"},
      {"FREE FOR ALL", "Ace", false, false, 1, "Ace"},
  };
  for (const auto& c : cases) {
    Scene s;
    s.w.Mode.Name = c.mode;
    s.w.Mode.ShipLives = {{1, 3}};
    snapshot::Ship& sh = s.addShip(1, c.pilot);
    sh.Score = c.score;
    sh.Benched = c.benched;
    s.g.focusID = c.focused ? 1 : 0;
    s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
    const Call* label = s.text(c.label);
    ASSERT_NE(label, nullptr) << c.label;
    const std::string value = std::string(c.mode) == "ELIMINATION" ? "3" : std::to_string(c.score);
    const Call* v = s.text(value);
    ASSERT_NE(v, nullptr) << value;
    EXPECT_LE(label->Args[0] + 7 * static_cast<double>(c.label.size()) + 7, v->Args[0]) << c.label;
  }
}

TEST(Scoreboard, KingOfTheHillHeaderShowsSecondsHeld) {
  Scene s;
  s.w.Mode.Name = "KING OF THE HILL";
  s.w.Mode.Target = 60;
  s.w.Mode.Standings = {{0, 12}};
  s.addShip(1, "me");
  s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
  EXPECT_NE(s.text("THE HILL"), nullptr);
  EXPECT_NE(s.text("12/60s"), nullptr);
}

TEST(Scoreboard, ScoresThatWouldOverflowATeamTotalSaturate) {
  Scene s;
  const int64_t big = std::numeric_limits<int64_t>::max();
  s.addShip(1, "a").Score = big;
  s.addShip(2, "b").Score = big;
  s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
  EXPECT_EQ(s.g.teamTotalOf(0), big);
}

// Twenty ships, each on a freq of its own, would run the board 662 px down from its top at 120,
// past the minimap at 492 on a 720 px view: it stops 8 px above it, the rows it drew clickable
// and the rest counted.
TEST(Scoreboard, StopsAboveTheMinimap) {
  Scene s;
  for (uint64_t id = 1; id <= 20; id++) {
    snapshot::Ship& sh = s.addShip(id, "p" + std::to_string(id));
    sh.Freq = static_cast<int64_t>(id);
    sh.Score = static_cast<int64_t>(100 - id);
  }
  s.g.controlledID = 0;  // spectating
  // The board's panel: the one fill at its top.
  auto board = [&s] {
    s.draw([&](auto& d) { s.g.drawStatsPanel(d); });
    std::vector<float> out;
    for (const Call& c : s.calls(CallOp::FillRect)) {
      if (c.Args.size() >= 4 && c.Args[1] == 120) out = c.Args;
    }
    return out;
  };
  const std::vector<float> panel = board();
  // 22 + 10 rows of 32 + the line counting the other ten.
  ASSERT_EQ(panel, (std::vector<float>{1066, 120, 200, 22 + 32 * 10 + 15}));
  EXPECT_LE(panel[1] + panel[3], 720 - 228 - 8);
  ASSERT_EQ(s.g.scoreRows.size(), 10u);
  EXPECT_EQ(s.g.scoreRows.back().shipID, 10u);
  EXPECT_TRUE(textAt(s.text("+10 more"), 1084, 120 + 20 + 32 * 10 + 15, Color{120, 126, 150, 255}));
  EXPECT_EQ(s.text("p11"), nullptr);

  platform::Input in;
  platform::ScopedInput inScope{&in};
  const scoreRow last = s.g.scoreRows.back();
  in.OnCursor(last.MinX + 20, last.MaxY - 4);
  for (bool down : {true, false}) {
    in.OnMouseButton(0, down);
    in.BeginTick();
    s.g.handleSpectatorClicks();
  }
  EXPECT_EQ(s.g.focusID, 10u) << "the last row drawn watches its ship";

  // A board that fits is drawn whole.
  s.w.Ships.resize(9);
  s.w.Reindex();
  EXPECT_EQ(board(), (std::vector<float>{1066, 120, 200, 22 + 32 * 9}));
  EXPECT_EQ(s.g.scoreRows.size(), 9u);
}

// A spectator's click lands on the row under the cursor when the button comes up, on the board
// as drawn then, though it re-sorted while the button was held.
TEST(Scoreboard, AClickWatchesTheRowUnderTheCursorAtTheRelease) {
  Scene s;
  s.addShip(1, "me");
  s.addShip(2, "ace").Score = 5;
  s.addShip(3, "rook").Score = 3;
  for (snapshot::Ship& sh : s.w.Ships) sh.Freq = static_cast<int64_t>(sh.ID);
  s.g.controlledID = 0;
  platform::Input in;
  platform::ScopedInput inScope{&in};
  auto frameAndTick = [&](std::optional<bool> button) {
    s.draw([&](auto& d) { s.g.drawScoreboard(d, 1066, 120, 200); });
    if (button) in.OnMouseButton(0, *button);
    in.BeginTick();
    s.g.handleSpectatorClicks();
  };
  frameAndTick(std::nullopt);
  ASSERT_EQ(s.g.scoreRows.front().shipID, 2u);
  const scoreRow top = s.g.scoreRows.front();
  in.OnCursor(top.MinX + 20, top.MinY + 8);
  frameAndTick(true);
  EXPECT_EQ(s.g.focusID, 1u) << "a press alone watches nothing";
  s.ship(3).Score = 9;  // rook overtakes ace under the held button
  frameAndTick(std::nullopt);
  ASSERT_EQ(s.g.scoreRows.front().shipID, 3u);
  frameAndTick(false);
  EXPECT_EQ(s.g.focusID, 3u);
  EXPECT_EQ(s.g.controlledID, 0u);

  // The own row takes the ship back.
  for (const scoreRow& r : s.g.scoreRows) {
    if (r.shipID == 1) in.OnCursor(r.MinX + 20, r.MinY + 8);
  }
  frameAndTick(true);
  frameAndTick(false);
  EXPECT_EQ(s.g.controlledID, 1u);
}

}  // namespace
}  // namespace render::hudtest
