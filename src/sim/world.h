// The authoritative state of one arena and its fixed step. One thread at a time: even the
// queries write scratch lists and generation stamps.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "base/rng.h"
#include "sim/event.h"
#include "sim/geom.h"
#include "sim/rect_index.h"
#include "sim/records.h"
#include "sim/ship.h"
#include "sim/ship_grid.h"

namespace sim {

struct navGrid;  // the bots' navigation grid, built by BuildNavGrid

struct World {
  double Width = 0;
  double Height = 0;
  double Wall = 0;    // border strip thickness on every side
  double Bounce = 0;  // restitution of ships at the border and at obstacles
  // List order is simulation state: it decides who thinks, moves and fires first. Erase in
  // place, never swap-and-pop.
  std::vector<std::unique_ptr<Ship>> Ships;
  std::vector<Bullet> Bullets;
  std::vector<Rect> Obstacles;  // walls and asteroids
  std::vector<Rect> Asteroids;  // also in Obstacles; the step does not read this list
  Rect SafeZone;                // consulted only while W > 0 and there is no safe-zone index
  std::vector<Rect> SafeZones;
  std::vector<Rect> HillZones;
  std::vector<Vec2> SpawnPoints;
  std::vector<Wormhole> Wormholes;
  std::optional<base::Rand> Rng;  // the only source of randomness; may be absent
  std::vector<Event> Events;
  sim::Rewards Rewards;
  Rect Objective;  // where bots go (the hill); W = 0 for none

  std::optional<obstacleIndex> obsIndex;
  std::optional<RectIndex> safeIndex;
  std::vector<Rect> obsScratch;
  std::vector<Rect> safeScratch;
  uint64_t obsGen = 0;
  std::shared_ptr<navGrid> nav;
  int64_t navBudget = 0;
  uint64_t nextID = 0;

  // Scratch of the collision pass, reused from step to step.
  shipGrid shipIndex;
  std::vector<Bullet> freshScratch;

  World() = default;
  World(World&&) = default;
  World& operator=(World&&) = default;
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  // Identifiers: one counter for ships and projectiles, the first is 1.
  uint64_t NewID() { return ++nextID; }
  // Appends the ship, giving it an ID when it has none. Nothing else is initialised.
  Ship& AddShip(std::unique_ptr<Ship> ship);
  Ship& AddShip(Ship ship) { return AddShip(std::make_unique<Ship>(std::move(ship))); }
  Ship* FindShip(uint64_t id);
  // Drops every projectile the ship owns, then erases it keeping the others' order.
  std::unique_ptr<Ship> RemoveShip(uint64_t id);

  // One fixed step of the whole world (1/120 s in play).
  void Step(double dt);
  // Moves one live ship from its Control without firing; also the client's prediction.
  void StepShipOnly(Ship& s, double dt);
  // The queued events in order; the queue is left empty.
  std::vector<Event> DrainEvents();

  // Generator draws with the fallback of a world without one (0).
  double randFloat() { return Rng ? Rng->Float64() : 0; }

  // Navigation: the grid is built once, after the obstacle index and the border are set.
  // FindPath gives cell centres from start to goal; empty without a grid or a way through.
  void BuildNavGrid();
  std::vector<Vec2> FindPath(Vec2 from, Vec2 to);

  // Geometry indexes; rebuild whenever Obstacles or SafeZones change.
  void BuildObstacleIndex();
  void BuildSafeIndex();
  // Candidate obstacles (bucket hits, not exact tests) written to obsScratch; valid until the
  // next obstacle query on this world.
  const std::vector<Rect>& obstaclesNearRect(const Rect& q);
  const std::vector<Rect>& obstaclesNearSegment(Vec2 a, Vec2 b, double margin);
  void ObstaclesInRect(std::vector<Rect>& out, const Rect& q);

  // Zones, obstacles and spawns.
  bool inSafeZone(Vec2 p);
  bool nearAnySafeZone(Vec2 p, double margin);
  // The safe zone within margin of p whose centre is nearest; the result lives in safeScratch.
  std::optional<Rect> nearestSafeRect(Vec2 p, double margin);
  bool insideAnyObstacle(Vec2 p, double margin);
  bool Blocked(Vec2 p, double margin) { return insideAnyObstacle(p, margin); }
  Vec2 spawnPoint(double r);
  Vec2 SpawnPoint(double r) { return spawnPoint(r); }
  void respawn(Ship& s);
  void Respawn(Ship& s) { respawn(s); }

  // Pieces of the step, in the order the step runs them.
  void stepShip(Ship& s, double dt);
  void resolveWalls(Ship& s);
  void resolveObstacles(Ship& s);
  void resolveWormholes(Ship& s, double dt);
  void stepFire(Ship& s, double dt);
  void stepBullets(double dt);
  void handleCollisions();

  // Projectiles, damage and kills.
  std::optional<Vec2> bulletSurfaceNormal(Vec2 p);
  void makeShrapnel(const Bullet& bomb, std::vector<Bullet>& out);
  void applyBombSplash(const Bullet& bomb);
  static double incomingDamage(const Ship& s, const Bullet& b, double distance);
  void kill(Ship& victim, Ship* killer, const Bullet* projectile);

  void emit(Event e) { Events.push_back(std::move(e)); }
};

// A 64-bit digest of the whole simulation state, for determinism checks.
uint64_t Digest(const World& w);

}  // namespace sim
