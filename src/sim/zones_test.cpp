/*
 * Checks wall and obstacle contacts, wormholes, safe-zone queries and spawning against positions
 * worked out by hand. Contact cases are table rows run through checkContact, which places a ship,
 * calls one resolver and compares the ship and the drained events. Spawn cases also trace the
 * generator and compare the kinds of draws, because an extra or missing draw would shift the
 * sequence that follows. The numbers rest on the fixture: a 2000 x 2000 arena with a 24 wall and
 * 0.8 bounce, and a ship of radius 10.
 */
#include <gtest/gtest.h>

#include <numbers>

#include "sim/fixture_test.h"

namespace sim {
namespace {

using namespace sim::testing;

// Lets a test count one kind of event without failing on others in the same drain.
std::vector<Event> ofType(const std::vector<Event>& ev, EventType t) {
  std::vector<Event> out;
  for (const Event& e : ev)
    if (e.Type == t) out.push_back(e);
  return out;
}

// A ship meeting the border or an obstacle: where it ends, how it moves, whether it bumps.
struct contactCase {
  const char* name;
  Vec2 pos, vel;
  Vec2 wantPos, wantVel;
  bool bump;
};

// Takes the world by value, so a row cannot leave ships or events behind for the next. The
// resolver is passed as a member pointer because walls and obstacles share the same checks.
void checkContact(World w, const contactCase& c, void (World::*resolve)(Ship&)) {
  Ship& s = w.AddShip(plainShip(c.pos));
  s.Vel = c.vel;
  (w.*resolve)(s);
  EXPECT_DOUBLE_EQ(s.Pos.X, c.wantPos.X) << c.name;
  EXPECT_DOUBLE_EQ(s.Pos.Y, c.wantPos.Y) << c.name;
  EXPECT_DOUBLE_EQ(s.Vel.X, c.wantVel.X) << c.name;
  EXPECT_DOUBLE_EQ(s.Vel.Y, c.wantVel.Y) << c.name;
  const std::vector<Event> ev = w.DrainEvents();
  // ASSERT, since ev[0] is read below; it leaves only this helper, and the caller's loop goes on
  // to the next row.
  ASSERT_EQ(ev.size(), c.bump ? 1u : 0u) << c.name;
  if (c.bump) {
    EXPECT_EQ(ev[0].Type, EventBump);
    EXPECT_EQ(ev[0].Pos, s.Pos) << c.name;  // after the push-out
    EXPECT_EQ(ev[0].Vel, c.vel) << c.name;  // the velocity before the bounce
  }
}

// The border strip: lo = Wall + r = 34, hi = 2000 - 34 = 1966.
TEST(Walls, BorderClampBounceAndBump) {
  // The first two rows sit on both sides of the strict bump threshold. In the corner row only Y is
  // fast enough (90 against 10), yet that is enough for the single event. The resting row keeps
  // its -200 because 34 is not below 34.
  const contactCase cases[] = {
      {"exactly 70 px/s: no bump", {30, 500}, {-70, 0}, {34, 500}, {56, 0}, false},
      {"70.1 px/s bumps", {30, 500}, {-70.1, 0}, {34, 500}, {70.1 * 0.8, 0}, true},
      {"right side", {1970, 500}, {100, 5}, {1966, 500}, {-80, 5}, true},
      {"top and bottom read Y", {500, 20}, {0, -50}, {500, 34}, {0, 40}, false},
      {"corner: both axes, one event", {1970, 1970}, {10, 90}, {1966, 1966}, {-8, -72}, true},
      {"resting exactly at lo is untouched", {34, 500}, {-200, 0}, {34, 500}, {-200, 0}, false},
  };
  for (const contactCase& c : cases) checkContact(openWorld(), c, &World::resolveWalls);
  // 2,000 x 1,500: the bottom strip ends at 1466, the right one still at 1966.
  auto wide = [] {
    World w = openWorld();
    w.Height = 1500;
    return w;
  };
  // The two sizes differ so that a mix-up shows: X = 1700 lies beyond the bottom's limit of 1466
  // but within the right side's 1966, so nothing may move.
  const contactCase wideCases[] = {
      {"a wide arena's bottom reads its height", {500, 1470}, {0, 50}, {500, 1466}, {0, -40}, false},
      {"a wide arena's right side reads its width", {1700, 1000}, {100, 0}, {1700, 1000}, {100, 0}, false},
  };
  for (const contactCase& c : wideCases) checkContact(wide(), c, &World::resolveWalls);
}

TEST(Walls, NarrowArenaClampsByBothRules) {
  World w = openWorld();
  w.Width = 50;  // lo = 34 > hi = 16
  Ship& s = w.AddShip(plainShip({25, 500}));
  // X = 25 is below 34 and is raised to it, then 34 is above 16 and is lowered to that.
  w.resolveWalls(s);
  EXPECT_EQ(s.Pos.X, 16);
}

// One obstacle (1000, 1000, 100, 100); ship radius 10.
TEST(Obstacles, ResolveCases) {
  // In the slow face row the centre is 5 from the face, so it is pushed 5 back to 990 and 50 turns
  // into -40. In the tie row it is 50 deep and moves 50 + 10 to 990. The row near the bottom is 5
  // deep, moves 15 to 1110, and its -10 becomes 8. The last row is 15 away, more than the radius.
  const contactCase cases[] = {
      {"face contact, slow", {995, 1050}, {50, 0}, {990, 1050}, {-40, 0}, false},
      {"face contact, fast", {995, 1050}, {100, 0}, {990, 1050}, {-80, 0}, true},
      {"sliding along the face is not slowed", {1050, 992}, {300, 0}, {1050, 990}, {300, 0}, false},
      {"already leaving: pushed, not bounced", {995, 1050}, {-100, 0}, {990, 1050}, {-100, 0}, false},
      {"centre inside, left/right tie goes left", {1050, 1050}, {0, 0}, {990, 1050}, {0, 0}, false},
      {"centre inside near the bottom bounces back down", {1050, 1095}, {0, -10}, {1050, 1110}, {0, 8}, false},
      {"out of reach", {985, 1050}, {100, 0}, {985, 1050}, {100, 0}, false},
  };
  for (const contactCase& c : cases) {
    World w = openWorld();
    w.Obstacles = {{1000, 1000, 100, 100}};
    // Built after the list is set, so that the index covers the obstacle.
    w.BuildObstacleIndex();
    checkContact(std::move(w), c, &World::resolveObstacles);
  }
}

TEST(Obstacles, CornerPushesAlongTheDiagonal) {
  World w = openWorld();
  w.Obstacles = {{1000, 1000, 100, 100}};
  w.BuildObstacleIndex();
  // The closest point is the corner, so the normal is the diagonal: X and Y must stay equal and
  // the ship must end one radius from the corner.
  Ship& s = w.AddShip(plainShip({996, 996}));  // 4*sqrt(2) from the corner, inside r = 10
  w.resolveObstacles(s);
  EXPECT_DOUBLE_EQ(s.Pos.X, s.Pos.Y);
  EXPECT_NEAR(s.Pos.Sub({1000, 1000}).Len(), 10, 1e-12);
}

TEST(Wormholes, Warp) {
  World w = openWorld();
  w.SpawnPoints = {{300, 300}};
  // The first hole's (0, 0) destination stands for a spawn point, the second has a fixed one, so
  // the exit tells which was taken. The ship is 30 from the first and about 31.6 from the second,
  // both under the reach of 40.
  w.Wormholes = {{{1000, 1000}, 30, {0, 0}}, {{1010, 1000}, 30, {1500, 1500}}};
  Ship& s = w.AddShip(plainShip({1000, 1030}));  // touches both: the first in the list is taken
  s.Vel = {0, 200};
  w.resolveWormholes(s, kDt);
  // To the spawn point, pushed out along the motion by r + radius + 6.
  EXPECT_EQ(s.Pos, (Vec2{300, 346}));
  EXPECT_EQ(s.Vel, (Vec2{0, 200}));
  EXPECT_TRUE(s.Warped);
  EXPECT_EQ(s.warpCooldown, 0.6);
  std::vector<Event> ev = w.DrainEvents();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_EQ(ev[0].Type, EventWarp);
  EXPECT_EQ(ev[0].Pos, (Vec2{300, 300}));  // the exit, not the pushed-out position

  // Cooling down: counts down, nothing else.
  s.Pos = {1000, 1000};
  // The ship sits at the centre of a hole, so only the cooldown can keep it in place.
  w.resolveWormholes(s, kDt);
  EXPECT_EQ(s.Pos, (Vec2{1000, 1000}));
  EXPECT_DOUBLE_EQ(s.warpCooldown, 0.6 - kDt);

  // A ship standing still leaves along its facing.
  Ship& still = w.AddShip(plainShip({1040, 1000}));
  // At (1040, 1000) it is exactly 40 from the first hole, which is not a contact, and 30 from the
  // second, whose destination is (1500, 1500). The push of 10 + 30 + 6 = 46 goes along +x.
  still.Angle = std::numbers::pi / 2;  // facing +x
  w.resolveWormholes(still, kDt);
  EXPECT_DOUBLE_EQ(still.Pos.X, 1500 + 46);
  // Pi / 2 is not exact in a double, so a trace of the sideways part may remain.
  EXPECT_NEAR(still.Pos.Y, 1500, 1e-12);
}

TEST(SafeZones, IndexAndSingleRectangle) {
  World w = openWorld();
  w.SafeZone = {0, 0, 100, 100};
  EXPECT_TRUE(w.inSafeZone({50, 50}));  // no index: the single rectangle counts
  w.SafeZones = {{500, 500, 100, 100}, {560, 500, 200, 100}};
  w.BuildSafeIndex();
  EXPECT_FALSE(w.inSafeZone({50, 50}));  // with an index it is ignored
  EXPECT_FALSE(w.nearAnySafeZone({50, 50}, 10));
  EXPECT_TRUE(w.inSafeZone({600, 600}));
  EXPECT_FALSE(w.inSafeZone({490, 550}));
  // Exactly 10 left of the zone: the grown edge is inclusive.
  EXPECT_TRUE(w.nearAnySafeZone({490, 550}, 10));
  // Nearest centre wins among the zones within the margin.
  EXPECT_EQ(w.nearestSafeRect({640, 550}, 5), (Rect{560, 500, 200, 100}));
  // This point lies in both zones, 20 from the first centre at 550 and 90 from the second at 660.
  EXPECT_EQ(w.nearestSafeRect({570, 550}, 5), (Rect{500, 500, 100, 100}));
  EXPECT_FALSE(w.nearestSafeRect({50, 50}, 5));
  w.SafeZones.clear();
  // Rebuilding over an empty list drops the index, and the single rectangle counts again.
  w.BuildSafeIndex();
  EXPECT_TRUE(w.inSafeZone({50, 50}));
  EXPECT_EQ(w.nearestSafeRect({50, 50}, 0), w.SafeZone);
}

// Spawn cases and the generator draws each makes, in order.
TEST(Spawn, CasesAndDraws) {
  using K = base::Rand::Draw::Kind;
  // One way of choosing a spawn; draws is the exact list of draw kinds expected. A null setup
  // leaves the open world, a null check compares the draws alone.
  struct Case {
    const char* name;
    std::function<void(World&)> setup;
    std::vector<K> draws;
    std::function<void(World&, Vec2)> check;
  };
  // Covers the three sources and their fallbacks. In the last row one zone is narrower than the 44
  // needed and the other is exactly 44, so both give their centre, and the zone draw is the only
  // one.
  const Case cases[] = {
      {"a single point is still drawn for", [](World& w) { w.SpawnPoints = {{300, 400}}; }, {K::Intn},
       [](World&, Vec2 p) { EXPECT_EQ(p, (Vec2{300, 400})); }},
      {"blocked points are skipped",
       [](World& w) {
         w.SpawnPoints = {{300, 400}, {500, 400}, {700, 400}};
         // Each obstacle is centred on an outer point, so the middle one is the answer whichever
         // start is drawn.
         w.Obstacles = {{290, 390, 20, 20}, {690, 390, 20, 20}};
       },
       {K::Intn}, [](World&, Vec2 p) { EXPECT_EQ(p, (Vec2{500, 400})); }},
      {"all blocked: the drawn start",
       [](World& w) {
         w.SpawnPoints = {{300, 400}, {700, 400}};
         w.Obstacles = {{290, 390, 20, 20}, {690, 390, 20, 20}};
       },
       {K::Intn},
       [](World& w, Vec2 p) {
         // A second generator with the same seed repeats the draw, giving the expected start
         // without fixing its value here.
         base::Rand ref(5);
         EXPECT_EQ(p, w.SpawnPoints[static_cast<size_t>(ref.Intn(2))]);
       }},
      {"random point clear of obstacles", nullptr, {K::Float64, K::Float64},
       [](World& w, Vec2 p) {
         base::Rand ref(5);
         const double u1 = ref.Float64();
         const double u2 = ref.Float64();
         EXPECT_EQ(p, (Vec2{80 + (w.Width - 160) * u1, 80 + (w.Height - 160) * u2}));
       }},
      {"twenty failed attempts: the twentieth", [](World& w) { w.Obstacles = {{0, 0, 2000, 2000}}; },
       std::vector<K>(40, K::Float64),
       [](World& w, Vec2 p) {
         base::Rand ref(5);
         // Skips nineteen failed attempts of two draws each, so the next pair is the twentieth.
         for (int i = 0; i < 38; i++) ref.Float64();
         const double u1 = ref.Float64();
         const double u2 = ref.Float64();
         EXPECT_EQ(p, (Vec2{80 + (w.Width - 160) * u1, 80 + (w.Height - 160) * u2}));
       }},
      {"one safe zone: no zone draw", [](World& w) { w.SafeZones = {{100, 100, 200, 100}}; },
       {K::Float64, K::Float64},
       [](World& w, Vec2 p) { EXPECT_TRUE(w.SafeZones[0].Expand(-22).Contains(p)); }},
      {"the single SafeZone and a list", [](World& w) {
         // Two candidates now, so a zone draw comes before the two coordinates.
         w.SafeZone = {100, 100, 200, 100};
         w.SafeZones = {{1000, 1000, 200, 100}};
       },
       {K::Intn, K::Float64, K::Float64}, nullptr},
      {"zone too small: its centre", [](World& w) { w.SafeZones = {{100, 100, 40, 400}, {500, 500, 44, 44}}; },
       {K::Intn}, [](World&, Vec2 p) { EXPECT_TRUE(p == (Vec2{120, 300}) || p == (Vec2{522, 522})); }},
  };
  for (const Case& c : cases) {
    World w = openWorld();
    w.Rng.emplace(5);
    // Runs before the index is built, since it may set the obstacles.
    if (c.setup) c.setup(w);
    w.BuildObstacleIndex();
    std::vector<base::Rand::Draw> trace;
    // Traced only around the call, so the list holds nothing but spawnPoint's own draws.
    w.Rng->SetTrace(&trace);
    const Vec2 p = w.spawnPoint(10);
    w.Rng->SetTrace(nullptr);
    std::vector<K> kinds;
    for (const auto& d : trace) kinds.push_back(d.kind);
    EXPECT_EQ(kinds, c.draws) << c.name;
    if (c.check) c.check(w, p);
  }
}

TEST(Spawn, WithoutGeneratorFallsBack) {
  // Each source set below outranks the one before it: the arena's centre, then the first zone's
  // centre, then the first spawn point.
  World w = openWorld();
  EXPECT_EQ(w.spawnPoint(10), (Vec2{1000, 1000}));
  w.SafeZones = {{100, 100, 200, 100}, {1000, 1000, 200, 100}};
  EXPECT_EQ(w.spawnPoint(10), (Vec2{200, 150}));
  w.SpawnPoints = {{7, 8}, {9, 10}};
  EXPECT_EQ(w.spawnPoint(10), (Vec2{7, 8}));
}

TEST(Spawn, RespawnResetsTheShip) {
  World w = openWorld();
  w.SpawnPoints = {{300, 400}};
  Ship& s = w.AddShip(plainShip());
  s.Alive = false;
  s.Angle = 3;
  s.Vel = {5, 5};
  s.fireTimer = 0.2;
  s.Score = 4;
  w.Respawn(s);
  EXPECT_TRUE(s.Alive);
  EXPECT_EQ(s.Energy, 1000);
  EXPECT_EQ(s.Angle, 0);
  EXPECT_EQ(s.Vel, (Vec2{0, 0}));
  EXPECT_EQ(s.Pos, (Vec2{300, 400}));
  EXPECT_EQ(s.warpCooldown, 1);
  // Not part of a respawn: the fire timer and the score come through unchanged.
  EXPECT_EQ(s.fireTimer, 0.2);
  EXPECT_EQ(s.Score, 4);
  EXPECT_EQ(ofType(w.DrainEvents(), EventSpawn).size(), 1u);
}

}  // namespace
}  // namespace sim
