// The scoreboard: its order across modes, the groups with their headers and values, and the
// clickable rows.
#include <gtest/gtest.h>

#include <limits>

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

}  // namespace
}  // namespace render::hudtest
