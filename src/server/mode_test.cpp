/*
 * Drives the four game modes that NewMode makes (free-for-all, team deathmatch, king of the hill
 * and elimination) against a small hand-built world. Each test places ships, feeds the mode
 * through OnTick and OnKill, then reads the effect back from State, Outcome and Eliminated. The
 * world itself is not stepped here: ships move, die or leave only where a test says so, and a
 * mode's time passes only by the kDt given to OnTick. The elimination tests tick once before the
 * first death and again after the last one before they read the outcome.
 */
#include "server/mode.h"

#include <gtest/gtest.h>

namespace server {
namespace {

// At 120 ticks a second, the loop counts below divide by 120 to give seconds: 600 ticks are 5 s.
constexpr double kDt = 1.0 / 120;

sim::World arena(double w = 2000, double h = 2000) {
  sim::World world;
  world.Width = w;
  world.Height = h;
  world.SpawnPoints = {{100, 100}};
  world.BuildObstacleIndex();
  return world;
}

// The arena passes one target as kills, seconds and lives alike.
std::unique_ptr<Mode> mode(const char* name, int64_t target, int64_t prize, const sim::World& w) {
  return NewMode(name, target, static_cast<double>(target), target, prize, w);
}

// The returned reference points at the world's own ship. Tests keep earlier ones while adding
// more, so they rely on AddShip leaving existing ships where they are.
sim::Ship& addShip(sim::World& w, int64_t freq, sim::Vec2 pos = {100, 100}) {
  sim::Ship s;
  s.Alive = true;
  s.Freq = freq;
  s.Pos = pos;
  s.Stats.MaxEnergy = 1000;
  return w.AddShip(std::move(s));
}

// A target of 0 selects the mode's default: 60 seconds, 20 kills or 3 lives. Empty and unknown
// names fall back to free-for-all.
TEST(NewMode, PicksByTrimmedLowerNameWithDefaults) {
  sim::World w = arena();
  struct Case {
    const char* name;
    const char* display;
    int64_t target;
  } cases[] = {
      {"  KotH ", "KING OF THE HILL", 60}, {"hill", "KING OF THE HILL", 60},
      {"team", "TEAM DEATHMATCH", 20},     {"TDM", "TEAM DEATHMATCH", 20},
      {"lives", "ELIMINATION", 3},         {"elimination", "ELIMINATION", 3},
      {"ffa", "FREE-FOR-ALL", 0},          {"", "FREE-FOR-ALL", 0},
      {"capture the flag", "FREE-FOR-ALL", 0},
  };
  for (const Case& c : cases) {
    auto m = mode(c.name, 0, 500, w);
    snapshot::ModeState s = m->State();
    EXPECT_EQ(m->Name(), c.display) << c.name;
    EXPECT_EQ(s.Name, c.display) << c.name;
    EXPECT_EQ(s.Target, c.target) << c.name;
  }
  // A target other than 0 replaces the default of 20.
  EXPECT_EQ(mode("tdm", 7, 0, w)->State().Target, 7);
}

TEST(FreeForAll, NeverEndsAndReportsOnlyItsName) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 0);
  sim::Ship& b = addShip(w, 1);
  // The prize of 500 is passed on purpose: free-for-all has no winner to pay, so its state must
  // still report 0.
  auto m = mode("ffa", 0, 500, w);
  m->OnKill(&a, &b);
  m->OnTick(w, kDt);
  EXPECT_FALSE(m->Outcome().Over);
  EXPECT_FALSE(m->Eliminated(b));
  snapshot::ModeState s = m->State();
  EXPECT_EQ(s.Status, "");
  EXPECT_EQ(s.Prize, 0);
  EXPECT_TRUE(s.Standings.empty());
}

TEST(TeamDeathmatch, CountsKillsBetweenFreqsOnly) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 1);
  sim::Ship& mate = addShip(w, 1);
  sim::Ship& b = addShip(w, 2);
  auto m = mode("tdm", 3, 250, w);
  EXPECT_EQ(m->State().Status, "first kill opens the count   (first to 3)");

  m->OnKill(&a, &mate);     // teammate
  m->OnKill(&a, &a);        // oneself
  m->OnKill(nullptr, &a);   // no killer
  m->OnKill(&a, nullptr);   // no victim
  EXPECT_EQ(m->State().Status, "first kill opens the count   (first to 3)");

  m->OnKill(&a, &b);
  m->OnKill(&b, &a);
  m->OnKill(&a, &b);
  snapshot::ModeState s = m->State();
  EXPECT_EQ(s.Status, "Fq1 2   Fq2 1   (first to 3)");
  ASSERT_EQ(s.Standings.size(), 2u);
  EXPECT_EQ(s.Standings[0].Freq, 1);
  EXPECT_EQ(s.Standings[0].Value, 2);
  EXPECT_FALSE(m->Outcome().Over);

  // Freq 1 had two kills, so this third one reaches the target.
  m->OnKill(&a, &b);
  ModeOutcome o = m->Outcome();
  EXPECT_TRUE(o.Over);
  EXPECT_EQ(o.WinnerFreq, 1);
  EXPECT_EQ(o.Prize, 250);
  s = m->State();
  EXPECT_TRUE(s.Over);
  EXPECT_EQ(s.Winner, "FREQ 1 WINS");
  m->OnKill(&b, &a);  // over: nothing changes
  EXPECT_EQ(m->State().Standings[1].Value, 1);
}

TEST(TeamDeathmatch, TargetOneEndsAtFirstKill) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 4);
  // Freq 0 is an ordinary team that can win, so a WinnerFreq of 0 must not be read as "no winner";
  // Over tells that.
  sim::Ship& b = addShip(w, 0);
  auto m = mode("team", 1, 0, w);
  m->OnKill(&b, &a);
  EXPECT_TRUE(m->Outcome().Over);
  EXPECT_EQ(m->Outcome().WinnerFreq, 0);
}

TEST(KingOfTheHill, WithoutHillZonesUsesCentreSquareEdgesIncluded) {
  sim::World w = arena(2000, 1000);
  auto m = mode("koth", 0, 0, w);
  // The square is centred: (2000 - 700) / 2 = 650 across and (1000 - 700) / 2 = 150 down.
  EXPECT_EQ(m->State().Hill, (sim::Rect{650, 150, 700, 700}));
  EXPECT_EQ(m->State().Status, "hold the hill for 60s");

  sim::Ship& edge = addShip(w, 2, {650, 850});  // bottom-left corner
  for (int i = 0; i < 1524; i++) m->OnTick(w, kDt);  // 12.7 s
  snapshot::ModeState s = m->State();
  // 12.7 s shows as 12: held time is cut to whole seconds, not rounded.
  EXPECT_EQ(s.Status, "Fq2  12s / 60s");
  ASSERT_EQ(s.Standings.size(), 1u);
  EXPECT_EQ(s.Standings[0].Value, 12);

  // A second freq contests the hill: neither clock runs. Dead and benched ships do not count.
  sim::Ship& rival = addShip(w, 3, {1000, 500});
  // Five more seconds would show 17s if the clock ran while contested. The rival gets no standing
  // either, as it has held nothing.
  for (int i = 0; i < 600; i++) m->OnTick(w, kDt);
  EXPECT_EQ(m->State().Status, "Fq2  12s / 60s");
  EXPECT_EQ(m->State().Standings.size(), 1u);
  rival.Alive = false;
  sim::Ship& benched = addShip(w, 4, {1000, 500});
  benched.Benched = true;
  for (int i = 0; i < 120; i++) m->OnTick(w, kDt);
  // The fraction was kept through the contest: 12.7 s plus this one second is 13.7 s, shown as 13.
  EXPECT_EQ(m->State().Status, "Fq2  13s / 60s");
  edge.Pos = {0, 0};  // off the hill: held time is kept
  for (int i = 0; i < 120; i++) m->OnTick(w, kDt);
  // Had the clock run on off the hill, 14.7 s would show as 14.
  EXPECT_EQ(m->State().Status, "Fq2  13s / 60s");
}

TEST(KingOfTheHill, HillZonesBoundingBoxAndWin) {
  sim::World w = arena();
  w.HillZones = {{100, 200, 50, 50}, {300, 100, 20, 20}};
  auto m = mode("kingofthehill", 2, 300, w);
  // The box spans both zones: x from 100 to 300 + 20 = 320, and y from 100 to 200 + 50 = 250,
  // hence 220 by 150.
  EXPECT_EQ(m->State().Hill, (sim::Rect{100, 100, 220, 150}));
  addShip(w, 5, {310, 110});
  // If the box counted as the hill, this ship would contest it and freq 5 could never win.
  addShip(w, 6, {200, 200});  // inside the box, not on a hill
  // 239 ticks are just under the 2 s target. The two that follow, rather than one, leave room for
  // rounding in the repeated sum of 1/120.
  for (int i = 0; i < 239; i++) m->OnTick(w, kDt);
  EXPECT_FALSE(m->Outcome().Over);
  for (int i = 0; i < 2; i++) m->OnTick(w, kDt);
  ModeOutcome o = m->Outcome();
  EXPECT_TRUE(o.Over);
  EXPECT_EQ(o.WinnerFreq, 5);
  EXPECT_EQ(o.Prize, 300);
  EXPECT_EQ(m->State().Winner, "FREQ 5 WINS");
  EXPECT_EQ(m->State().Target, 2);
}

// Kills a ship through the mode the way a kill event would.
void die(Mode& m, sim::Ship& victim) {
  // The ship is marked dead before the mode hears of it. With no killer given, the life is charged
  // to the victim alone, and calling this again on the same ship costs it another life.
  victim.Alive = false;
  m.OnKill(nullptr, &victim);
}

// With both ships on one freq there is no opponent to outlast, so even losing a ship for good does
// not end the round.
TEST(Elimination, OneFreqNeverEnds) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 0);
  addShip(w, 0);
  auto m = mode("elim", 1, 0, w);
  m->OnTick(w, kDt);
  die(*m, a);
  m->OnTick(w, kDt);
  EXPECT_FALSE(m->Outcome().Over);
  EXPECT_EQ(m->State().Status, "1 lives each - last team flying wins");
}

TEST(Elimination, LastFreqFlyingWinsAndSpectatorsHoldItOpen) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 1);
  sim::Ship& b = addShip(w, 2);
  sim::Ship& spec = addShip(w, 2);
  auto m = mode("elimination", 2, 400, w);
  // OnKill is given only a killer and a victim, so this tick shows the mode both freqs in flight
  // before anyone dies.
  m->OnTick(w, kDt);
  EXPECT_EQ(m->State().Status, "2 team(s) still flying   (2 lives each)");

  spec.Freq = -1;  // a spectator with lives left flies under freq -1
  spec.Benched = true;
  die(*m, b);
  EXPECT_FALSE(m->Eliminated(b));
  die(*m, b);
  EXPECT_TRUE(m->Eliminated(b));
  EXPECT_TRUE(b.Benched);
  m->OnTick(w, kDt);
  EXPECT_FALSE(m->Outcome().Over);
  snapshot::ModeState s = m->State();
  // A freq that is out keeps its row with value 0, so freqs -1, 1 and 2 are all listed.
  ASSERT_EQ(s.Standings.size(), 3u);
  EXPECT_EQ(s.Standings[0].Freq, -1);
  EXPECT_EQ(s.Standings[0].Value, 2);
  EXPECT_EQ(s.Standings[2].Freq, 2);
  EXPECT_EQ(s.Standings[2].Value, 0);
  EXPECT_EQ(s.ShipLives.at(b.ID), 0);

  // The spectator's two lives were all that kept a second freq in play; once they are gone, freq 1
  // is alone.
  die(*m, spec);
  die(*m, spec);
  m->OnTick(w, kDt);
  ModeOutcome o = m->Outcome();
  EXPECT_TRUE(o.Over);
  EXPECT_EQ(o.WinnerFreq, 1);
  EXPECT_EQ(o.Prize, 400);
  EXPECT_EQ(m->State().Winner, "FREQ 1 WINS");
  EXPECT_FALSE(m->Eliminated(a));
}

TEST(Elimination, NoFreqFlyingIsADrawWithoutPrize) {
  sim::World w = arena();
  sim::Ship& a = addShip(w, 1);
  sim::Ship& b = addShip(w, 2);
  auto m = mode("lives", 1, 400, w);
  m->OnTick(w, kDt);
  // Both last lives go between two ticks, so the next tick finds no freq left instead of a winner.
  die(*m, a);
  die(*m, b);
  m->OnTick(w, kDt);
  ModeOutcome o = m->Outcome();
  EXPECT_TRUE(o.Over);
  EXPECT_EQ(o.WinnerFreq, -1);
  EXPECT_EQ(o.Prize, 0);
  EXPECT_EQ(m->State().Winner, "DRAW");
}

TEST(Elimination, CleanupRespawnsOnlyEliminatedShipsStillInTheWorld) {
  sim::World w = arena();
  sim::Ship& stay = addShip(w, 1);
  sim::Ship& gone = addShip(w, 2);
  // Never eliminated, so Cleanup must leave it alone: a spawn for it would make the event count
  // below 2.
  addShip(w, 3);
  auto m = mode("elim", 1, 0, w);
  m->OnTick(w, kDt);
  die(*m, stay);
  die(*m, gone);
  // Copied first, because the reference must not be used once the ship is removed.
  const uint64_t goneID = gone.ID;
  w.RemoveShip(goneID);  // its pilot left; the mode still remembers its lives
  EXPECT_EQ(m->State().ShipLives.at(goneID), 0);
  // Empties the queue of events from the setup, so that what is drained later comes from Cleanup
  // alone.
  w.DrainEvents();

  m->Cleanup(w);
  EXPECT_FALSE(stay.Benched);
  EXPECT_TRUE(stay.Alive);
  std::vector<sim::Event> ev = w.DrainEvents();
  ASSERT_EQ(ev.size(), 1u);  // one spawn, for the ship that is still here
  EXPECT_EQ(ev[0].Type, sim::EventSpawn);
}

}  // namespace
}  // namespace server
