// Each condition of the engine loops and of an event sound's volume, one table row each: the
// inputs a match rarely holds together (the afterburner key without thrust, an empty tank, a
// dead or far followed ship) decide these sounds as much as those it holds all the time.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"
#include "sound/sfx_testing.h"

namespace render {
namespace {

using hudtest::ev;

// The own ship (1) at (1000, 800) and a bot (2) 2,000 px to its right, heard through a fake bank.
struct TwoShips : hudtest::Scene {
  std::vector<sound::playedSound> played;
  TwoShips() {
    g.muted = false;
    g.sfx = sound::newFakeSFX(&played);
    addShip(1, "Ace");
    addShip(2, "Bot").Pos = {3000, 800};
  }
};

TEST(Sounds, EngineLoopsTakeTheirTargetFromEachCondition) {
  struct Row {
    const char* what;
    uint64_t follow;  // 0: nothing to follow
    bool alive, thrust, afterburner;
    double energy, maxSpeed, speed;
    double engine, ab;  // the targets; one update moves each 12 % of the way from 0
  } rows[] = {
      {"thrust at half speed", 1, true, true, false, 900, 400, 200, 0.30, 0},
      {"thrust at rest", 1, true, true, false, 900, 400, 0, 0.18, 0},
      {"thrust without a top speed", 1, true, true, false, 900, 0, 200, 0.24, 0},
      {"thrust with a negative top speed", 1, true, true, false, 900, -5, 200, 0.24, 0},
      {"thrust and afterburner", 1, true, true, true, 900, 400, 200, 0, 0.42},
      {"afterburner without thrust", 1, true, false, true, 900, 400, 200, 0, 0},
      {"afterburner on an empty tank: the plain engine", 1, true, true, true, 0, 400, 200, 0.30, 0},
      {"drifting without thrust", 1, true, false, false, 900, 400, 200, 0, 0},
      {"a dead ship's keys", 1, false, true, true, 900, 400, 200, 0, 0},
      {"nothing to follow", 0, true, true, true, 900, 400, 200, 0, 0},
      {"the followed bot's keys, not the own ship's", 2, true, true, true, 900, 400, 200, 0, 0.42},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TwoShips s;
    snapshot::Ship& f = s.ship(r.follow == 0 ? 1 : r.follow);
    f.Alive = r.alive;
    f.Control.Thrust = r.thrust;
    f.Control.Afterburner = r.afterburner;
    f.Energy = r.energy;
    f.Stats.MaxSpeed = r.maxSpeed;
    f.Vel = {0, r.speed};
    if (r.follow == 2) {
      s.g.focusID = 2;
      s.ship(1).Control = {};  // the own ship idles meanwhile
    }
    if (r.follow == 0) {
      s.w.Ships.clear();
      s.w.Reindex();
    }
    s.g.updateEngineSounds();
    EXPECT_NEAR(s.g.engineVol, 0.12 * r.engine, 1e-12);
    EXPECT_NEAR(s.g.abVol, 0.12 * r.ab, 1e-12);
  }
}

TEST(Sounds, EventVolumeIsHeardFromTheFollowedShip) {
  struct Row {
    const char* what;
    uint64_t follow;
    bool alive;
    sim::EventType type;  // a hit sounds at 0.7, a bomb blast at 1.3
    sim::Vec2 at;
    double volume;  // -1: nothing is played
  } rows[] = {
      {"at the own ship", 1, true, sim::EventHit, {1000, 800}, 0.7},
      {"850 px across", 1, true, sim::EventHit, {1850, 800}, 0.35},
      {"850 px down", 1, true, sim::EventHit, {1000, 1650}, 0.35},
      {"850 px on the diagonal", 1, true, sim::EventHit, {1510, 1480}, 0.35},
      {"1,700 px away", 1, true, sim::EventHit, {1000, 2500}, -1},
      {"a dead followed ship still hears", 1, false, sim::EventHit, {1000, 800}, 0.7},
      {"a bomb blast close by, at most full volume", 1, true, sim::EventBombBlast, {1000, 800}, 1},
      {"a bomb blast 850 px away", 1, true, sim::EventBombBlast, {1850, 800}, 0.65},
      {"at the followed bot", 2, true, sim::EventHit, {3000, 800}, 0.7},
      {"at the own ship, out of the followed bot's hearing", 2, true, sim::EventHit, {1000, 800}, -1},
      {"the followed ship gone: heard from the own ship", 99, true, sim::EventHit, {1000, 800}, 0.7},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TwoShips s;
    s.g.focusID = r.follow;
    if (r.follow != 99) s.ship(r.follow).Alive = r.alive;
    s.g.reactTo(ev(r.type, r.at));
    if (r.volume < 0) {
      EXPECT_TRUE(s.played.empty());
      continue;
    }
    ASSERT_EQ(s.played.size(), 1u);
    EXPECT_NEAR(s.played[0].volume, r.volume, 1e-12);
  }
}

}  // namespace
}  // namespace render
