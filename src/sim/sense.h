// The bot controller's senses and reflexes: point and line tests against the border and the
// obstacles, probes for enclosed spots and ways out of corners, the most threatening projectile
// and the sidestep away from it, the lead heading, and bomb self-safety. They only read the world
// (apart from its scratch lists), except openBreakout, which draws from its generator.
#pragma once

#include "sim/geom.h"
#include "sim/records.h"
#include "sim/ship.h"

namespace sim {

struct World;

// The point is not a free spot for something of that margin (border strip or obstacles).
bool blockedAt(World& w, Vec2 p, double margin);
// An obstacle crosses the segment a-b; the border strip does not count.
bool lineBlocked(World& w, Vec2 a, Vec2 b);
// Walled in on at least two of the four sides at 150 px.
bool enclosed(World& w, Vec2 p);
// Unit vector away from nearby walls, or zero.
Vec2 wallRepulsion(World& w, const Ship& s);
// A free point 280 px away in a random direction, or the arena centre.
Vec2 openBreakout(World& w, const Ship& s);

struct obstacleHit {
  bool found = false;
  Rect rect;
};
// The first obstacle on the ship's course within a short look-ahead.
obstacleHit obstacleAhead(World& w, const Ship& s);

// Exported queries; nothing in the simulation calls them.
bool WallAhead(World& w, const Ship& s);
bool HasFightableTarget(World& w, const Ship& s);

// Blast radius of the ship's own bombs.
double bombBlastRadius(const Ship& s);
// A bomb at a target dist away will not hurt the bot too much.
bool bombSelfSafe(const Ship& s, const Ship& target, double dist);
// Heading that makes a projectile of this speed (relative to the ship) meet the target.
double aimLeadSpeed(const Ship& s, const Ship& target, double speed);

struct approach {
  double t = 0;  // seconds; negative when the bullet moves away or has no relative motion
  Vec2 offset;   // the bullet relative to the ship at that time
};
approach closestApproach(const Ship& s, const Bullet& b);
// The projectile that will pass within reach soonest (a mine in reach at once), or nullptr.
// The pointer is valid until the bullet list changes.
const Bullet* mostThreateningBullet(World& w, const Ship& s);
// Sidestep away from a projectile's course.
Input dodge(World& w, const Ship& s, const Bullet& b);

}  // namespace sim
