/*
 * Checks the two projections out of the simulation world and the lookups on their results. Project
 * is run on small worlds and compared field by field, CaptureMap on a world with a little
 * geometry. MapInfo is queried before Init, after it, and with a list changed behind its grid, as
 * the answers differ between those states. Ship lookup by id is tested against an index that no
 * longer fits the ships.
 */
#include <gtest/gtest.h>

#include "snapshot/mapinfo.h"
#include "snapshot/project.h"
#include "snapshot/world.h"

namespace snapshot {
namespace {

// Width and height differ, so a projection that swapped them would fail.
sim::World emptyWorld() {
  sim::World w;
  w.Width = 2000;
  w.Height = 1000;
  w.Wall = 24;
  w.Bounce = 0.8;
  w.BuildObstacleIndex();
  return w;
}

TEST(Project, EmptyWorldStillAdvancesTick) {
  sim::World w = emptyWorld();
  World s;
  s.Ships.resize(3);  // leftovers of an earlier projection
  s.Bullets.resize(2);
  // Run twice on the same target: Tick counts projections into it, starting from 0, and the
  // leftovers must be gone.
  Project(w, s, {});
  Project(w, s, {});
  EXPECT_EQ(s.Tick, 2u);
  EXPECT_TRUE(s.Ships.empty());
  EXPECT_TRUE(s.Bullets.empty());
  EXPECT_TRUE(s.Events.empty());
}

TEST(Project, CopiesShipsBulletsAndEventsInWorldOrder) {
  sim::World w = emptyWorld();
  sim::Ship a;
  a.Name = "Warbird";
  a.Pilot = "Vega";
  a.HullType = "warbird";
  // Only the persona's name reaches the snapshot, compared below with the same table entry.
  a.Persona = sim::personaTable()[3];
  a.Pos = {10, 20};
  a.Vel = {-1, 2};
  a.Angle = 1.5;
  a.Stats.MaxEnergy = 1000;
  a.Control.Fire = true;
  a.Loadout.EnergyScanner = true;
  a.Energy = 700;
  a.Alive = true;
  a.IsBot = true;
  a.Warped = true;
  a.RespawnTimer = 0.5;
  a.Score = 3;
  a.Bounty = 2;
  a.Exp = 50;
  a.GunLevel = 2;
  a.BombLevel = 3;
  a.BombProx = 1;
  a.Freq = 7;
  a.BulletDamageLevel = 99;  // server-side only
  // The reference is used as the bullet's owner after another ship is added, which holds because
  // the world keeps ships by pointer.
  sim::Ship& owner = w.AddShip(std::move(a));
  sim::Ship b;
  b.Benched = true;
  w.AddShip(std::move(b));

  sim::Bullet shot;
  shot.ID = w.NewID();
  shot.Owner = &owner;
  shot.Pos = {5, 6};
  shot.Vel = {7, 8};
  shot.Level = 2;
  shot.Bounces = -1;
  shot.IsBomb = shot.IsMine = true;
  w.Bullets.push_back(shot);
  // Has no owner, so it must come out with owner id 0.
  sim::Bullet stray;
  stray.ID = w.NewID();
  stray.IsShrapnel = true;
  w.Bullets.push_back(stray);

  World s;
  std::vector<sim::Event> ev = {{.Type = sim::EventKill, .Killer = "Vega", .Victim = "x"}};
  Project(w, s, ev);

  ASSERT_EQ(s.Ships.size(), 2u);
  const Ship& p = s.Ships[0];
  EXPECT_EQ(p.ID, 1u);
  EXPECT_EQ(p.Name, "Warbird");
  EXPECT_EQ(p.Pilot, "Vega");
  EXPECT_EQ(p.HullType, "warbird");
  EXPECT_EQ(p.PersonaName, sim::personaTable()[3].Name);
  EXPECT_EQ(p.Pos, (sim::Vec2{10, 20}));
  EXPECT_EQ(p.Vel, (sim::Vec2{-1, 2}));
  EXPECT_EQ(p.Angle, 1.5);
  EXPECT_EQ(p.Stats.MaxEnergy, 1000);
  EXPECT_TRUE(p.Control.Fire);
  EXPECT_TRUE(p.Loadout.EnergyScanner);
  EXPECT_EQ(p.Energy, 700);
  EXPECT_TRUE(p.Alive && p.IsBot && p.Warped && !p.Benched);
  EXPECT_EQ(p.RespawnTimer, 0.5);
  EXPECT_EQ(p.Score, 3);
  EXPECT_EQ(p.Bounty, 2);
  EXPECT_EQ(p.Exp, 50);
  EXPECT_EQ(p.GunLevel, 2);
  EXPECT_EQ(p.BombLevel, 3);
  EXPECT_EQ(p.BombProx, 1);
  EXPECT_EQ(p.Freq, 7);
  EXPECT_TRUE(s.Ships[1].Benched);

  ASSERT_EQ(s.Bullets.size(), 2u);
  // Ships and bullets take ids from one sequence: the two ships got 1 and 2, so the first bullet
  // has 3.
  EXPECT_EQ(s.Bullets[0].ID, 3u);
  EXPECT_EQ(s.Bullets[0].OwnerID, 1u);
  EXPECT_EQ(s.Bullets[0].Pos, (sim::Vec2{5, 6}));
  EXPECT_EQ(s.Bullets[0].Vel, (sim::Vec2{7, 8}));
  EXPECT_EQ(s.Bullets[0].Level, 2);
  EXPECT_EQ(s.Bullets[0].Bounces, -1);
  EXPECT_TRUE(s.Bullets[0].IsBomb && s.Bullets[0].IsMine && !s.Bullets[0].IsShrapnel);
  EXPECT_EQ(s.Bullets[1].OwnerID, 0u);
  EXPECT_TRUE(s.Bullets[1].IsShrapnel);
  // One event is far below the bound, so the list must come through whole.
  EXPECT_EQ(s.Events, ev);

  // Works without a call to Reindex here, as Project ends with one.
  EXPECT_EQ(s.ShipByID(2), &s.Ships[1]);
  EXPECT_EQ(s.ShipByID(9), nullptr);
}

TEST(World, ShipByIDIgnoresZeroAndStaleIndexes) {
  World s;
  s.Ships.resize(2);
  s.Ships[1].ID = 5;
  s.Reindex();
  EXPECT_EQ(s.ShipByID(0), nullptr);  // even though ship 0 has id 0
  EXPECT_EQ(s.ShipByID(5), &s.Ships[1]);
  // The index still points id 5 at position 1, which is now past the end of the list.
  s.Ships.resize(1);  // replaced without Reindex
  EXPECT_EQ(s.ShipByID(5), nullptr);
  s.Ships = {Ship{.ID = 4}, Ship{.ID = 4}};
  s.Reindex();
  EXPECT_EQ(s.ShipByID(4), &s.Ships[1]);  // a repeated id maps to its last position
}

TEST(MapInfo, QueriesFallBackToFullListsUntilInit) {
  MapInfo m;
  m.Width = 2048;
  m.Height = 2048;
  m.Obstacles = {{10, 10, 20, 20}, {1800, 1800, 50, 50}};
  std::vector<sim::Rect> got;
  // Before Init the view filters nothing: the far obstacle is returned as well.
  EXPECT_EQ(m.ObstaclesInRect(got, {0, 0, 100, 100}).size(), 2u);
  EXPECT_FALSE(m.Blocked({20, 20}, 0));  // no index: false

  m.Init();
  // Queries append to the list they are given, so it is emptied before the next.
  got.clear();
  m.ObstaclesInRect(got, {0, 0, 100, 100});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], m.Obstacles[0]);
  EXPECT_TRUE(m.Blocked({30, 30}, 0));  // edge inclusive
  EXPECT_TRUE(m.Blocked({34, 34}, 5));  // square margin: the corner counts
  // The obstacle's right edge is 30, which a margin of 5 grows to 35, short of 36.
  EXPECT_FALSE(m.Blocked({36, 20}, 5));
}

TEST(MapInfo, SafeZoneTestsWithAndWithoutIndex) {
  MapInfo m;
  m.Width = 1000;
  m.Height = 1000;
  // With no safe zones listed this builds no safe-zone grid, so the single SafeZone is what the
  // next checks read.
  m.Init();
  EXPECT_FALSE(m.InSafeZone({0, 0}));  // all-zero SafeZone does not count
  m.SafeZone = {100, 100, 50, 50};
  EXPECT_TRUE(m.InSafeZone({150, 150}));
  // The height is still 50 and the point is on the left edge; the zero width alone turns the zone
  // off.
  m.SafeZone.W = 0;
  EXPECT_FALSE(m.InSafeZone({100, 120}));

  m.SafeZones = {{500, 500, 100, 100}};
  std::vector<sim::Rect> got;
  EXPECT_EQ(m.SafeZonesInRect(got, {0, 0, 10, 10}).size(), 1u);  // not indexed yet
  // Found by scanning the list, which was filled after Init and has no grid yet.
  EXPECT_TRUE(m.InSafeZone({600, 600}));
  m.Init();
  got.clear();
  EXPECT_TRUE(m.SafeZonesInRect(got, {0, 0, 10, 10}).empty());
  EXPECT_TRUE(m.InSafeZone({500, 550}));  // edge
  EXPECT_FALSE(m.InSafeZone({601, 550}));
}

TEST(CaptureMap, CopiesGeometryAndIndexesIt) {
  sim::World w = emptyWorld();
  // Two obstacles far apart, so that a small view can tell a grid query from a scan of the whole
  // list.
  w.Obstacles = {{0, 0, 10, 10}, {900, 900, 10, 10}};
  w.Asteroids = {{900, 900, 10, 10}};
  w.SafeZones = {{50, 50, 10, 10}};
  w.HillZones = {{1, 2, 3, 4}};
  w.Wormholes = {{.Pos = {5, 5}, .Radius = 3, .Dest = {7, 7}}};
  MapInfo m = CaptureMap(w);
  EXPECT_EQ(m.Width, 2000);
  EXPECT_EQ(m.Height, 1000);
  EXPECT_EQ(m.Wall, 24);
  EXPECT_EQ(m.Bounce, 0.8);
  EXPECT_EQ(m.Obstacles, w.Obstacles);
  EXPECT_EQ(m.Asteroids, w.Asteroids);
  EXPECT_EQ(m.HillZones, w.HillZones);
  EXPECT_EQ(m.Wormholes, w.Wormholes);
  EXPECT_TRUE(m.Indexed());
  EXPECT_TRUE(m.InSafeZone({55, 55}));
  MapInfo copy = m;  // the grids stand over the lists by position: a copy's over its own
  // The copy must go on answering from its own list after the source's is emptied.
  m.Obstacles.clear();
  std::vector<sim::Rect> got;
  EXPECT_EQ(copy.ObstaclesInRect(got, {0, 0, 5, 5}).size(), 1u);
  EXPECT_TRUE(copy.Blocked({905, 905}, 0));
  // A list of another length than the grid's is scanned whole, never read through the grid.
  copy.Obstacles.push_back({1, 1, 2, 2});
  got.clear();
  // Three is the whole list, though the view touches only one obstacle.
  EXPECT_EQ(copy.ObstaclesInRect(got, {900, 900, 5, 5}).size(), 3u);
  // The point is inside the obstacle at 900, but Blocked does not scan the list when the grid no
  // longer matches it.
  EXPECT_FALSE(copy.Blocked({905, 905}, 0));
}

}  // namespace
}  // namespace snapshot
