// Event reactions through a fake bank: which sound each kind plays and at what volume, which
// effects it leaves, and the kill feed's lines.
#include <gtest/gtest.h>

#include "render/colors.h"
#include "render/hud/hud_fixture_test.h"
#include "sound/sfx_testing.h"

namespace render {
namespace {

// A scene with the own ship, ID 1, standing at (1000, 800), where events from ev also land unless
// a test places them. The fake bank writes through the address of played, so each Heard has a log
// of its own and one case never sees another's sounds.
struct Heard : hudtest::Scene {
  std::vector<sound::playedSound> played;
  Heard() {
    g.muted = false;
    g.sfx = sound::newFakeSFX(&played);
    addShip(1, "Ace");
  }
};

using hudtest::ev;

// Each row goes through reactTo alone in a fresh scene, so the sizes checked are what that one
// event added. The events happen at the own ship, where distance takes nothing off: the volumes
// are the base ones, with the blast's 1.3 capped at 1.
TEST(Events, EachKindPlaysItsSoundAndLeavesItsEffects) {
  struct Row {
    const char* what;
    sim::Event e;
    const char* sound;  // "" for none
    double volume;
    // Debris is checked as a range, the other lists by exact count.
    size_t parts, debrisMin, debrisMax, waves, marks, flashes;
  };
  // Takes the event by value and returns the changed copy, so a row can set fields inline.
  auto with = [](sim::Event e, auto f) {
    f(e);
    return e;
  };
  using sim::Event;
  // The rows sit on the edges: speed 219.9 against 220, where the test is a strict less-than, and
  // levels outside 1 to 3. Blast particles grow by 18 a level, 66, 84 and 102, so levels -4 and 9
  // show that spawnBombFlash, which is given the raw level, holds it within 1 to 3. Low health
  // adds one particle and one piece of debris to either kind of hit.
  const std::vector<Row> rows = {
      {"gun level 0 sounds as 1", with(ev(sim::EventFire), [](Event& e) { e.Level = 0; }), "shootLvl[1]", 0.6, 0, 0, 0, 0, 0, 0},
      {"gun level 5 sounds as 3", with(ev(sim::EventFire), [](Event& e) { e.Level = 5; }), "shootLvl[3]", 0.6, 0, 0, 0, 0, 0, 0},
      {"bomb launch", with(ev(sim::EventFire), [](Event& e) { e.IsBomb = true; }), "bombLaunch", 0.9, 0, 0, 0, 0, 0, 0},
      {"slow bump", with(ev(sim::EventBump), [](Event& e) { e.Vel = {0, 219.9}; }), "slowBump", 0.9, 0, 0, 0, 0, 0, 0},
      {"bump at 220 is the wall", with(ev(sim::EventBump), [](Event& e) { e.Vel = {0, 220}; }), "wall", 1, 0, 0, 0, 0, 0, 0},
      {"bullet hit", with(ev(sim::EventHit), [](Event& e) { e.Vel = {300, 0}; }), "ts", 0.7, 7, 0, 0, 0, 0, 0},
      {"bullet hit, low health", with(ev(sim::EventHit), [](Event& e) { e.LowHealth = true; }), "ts", 0.7, 8, 1, 1, 0, 0, 0},
      {"bomb hit", with(ev(sim::EventHit), [](Event& e) { e.IsBomb = true; }), "", 0, 12, 0, 0, 0, 0, 0},
      {"bomb hit, low health", with(ev(sim::EventHit), [](Event& e) { e.IsBomb = e.LowHealth = true; }), "", 0, 13, 1, 1, 0, 0, 0},
      {"explosion", ev(sim::EventExplode), "booms", 1, 34, 22, 24, 0, 0, 0},
      {"bomb kill", with(ev(sim::EventExplode), [](Event& e) { e.IsBomb = true; }), "booms", 1, 34, 24, 25, 0, 0, 0},
      {"bomb blast level 2", with(ev(sim::EventBombBlast), [](Event& e) { e.Level = 2; e.Radius = 120; }), "booms", 1, 84, 0, 0, 1, 1, 0},
      {"bomb blast level 9 sized as 3", with(ev(sim::EventBombBlast), [](Event& e) { e.Level = 9; }), "booms", 1, 102, 0, 0, 1, 1, 0},
      {"bomb blast level -4 sized as 1", with(ev(sim::EventBombBlast), [](Event& e) { e.Level = -4; }), "booms", 1, 66, 0, 0, 1, 1, 0},
      {"kill", with(ev(sim::EventKill), [](Event& e) { e.Victim = "Bot"; }), "", 0, 0, 0, 0, 0, 0, 0},
      {"warp", ev(sim::EventWarp), "", 0, 0, 0, 0, 0, 0, 0},
      {"mine level 0 sounds as 1", ev(sim::EventMineLaid), "mineLay[1]", 0.85, 0, 0, 0, 0, 0, 0},
      {"spawn", ev(sim::EventSpawn), "warpIn", 0.6, 0, 0, 0, 0, 0, 1},
      {"unknown kind", ev(static_cast<sim::EventType>(9)), "", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Heard h;
    h.g.reactTo(r.e);
    if (*r.sound == 0) {
      EXPECT_TRUE(h.played.empty());
    } else {
      ASSERT_EQ(h.played.size(), 1u);
      // A prefix match, so "booms" accepts whichever explosion sound was picked.
      EXPECT_TRUE(h.played[0].name.starts_with(r.sound)) << h.played[0].name;
      EXPECT_DOUBLE_EQ(h.played[0].volume, r.volume);
    }
    EXPECT_EQ(h.g.parts.size(), r.parts);
    EXPECT_GE(h.g.debris.size(), r.debrisMin);
    EXPECT_LE(h.g.debris.size(), r.debrisMax);
    EXPECT_EQ(h.g.waves.size(), r.waves);
    EXPECT_EQ(h.g.bombMarks.size(), r.marks);
    EXPECT_EQ(h.g.spawnFX.size(), r.flashes);
    EXPECT_EQ(h.g.killFeed.size(), r.e.Type == sim::EventKill ? 1u : 0u);
  }
}

TEST(Events, BlastLeavesRingShakeAndMark) {
  Heard h;
  sim::Event e = ev(sim::EventBombBlast, {1100, 800});
  e.Level = 2;
  e.Radius = 150;
  h.g.reactTo(e);
  ASSERT_EQ(h.g.waves.size(), 1u);
  EXPECT_EQ(h.g.waves[0].maxR, 150);
  EXPECT_EQ(h.g.waves[0].life, 0.55);
  EXPECT_EQ(h.g.waves[0].col, levelColors[2]);
  // The blast is 100 px from the own ship, so 330/430 of the full 16 is left, about 12.28.
  EXPECT_NEAR(h.g.shakeMag, 16 * (1 - 100.0 / 430), 1e-9);
  EXPECT_EQ(h.g.bombMarks[0].pos.X, 1100);
  EXPECT_DOUBLE_EQ(h.played[0].volume, 1);  // 1.3 x (1 - 100 / 1700) caps at 1
}

// All three ships are within 12 px of the first event, so only the distance decides which of them
// pops.
TEST(Events, SpawnPopsTheNearestShipWithinTwelvePixels) {
  Heard h;
  h.addShip(2, "Near").Pos = {1010, 800};
  h.addShip(3, "Far").Pos = {1000, 813};
  h.g.reactTo(ev(sim::EventSpawn, {1000, 805}));  // 1 is 5 px away, 2 is 11, 3 is 8
  // The size is checked before the lookup, as [1] would itself insert a missing entry.
  EXPECT_EQ(h.g.spawnTimer.size(), 1u);
  EXPECT_EQ(h.g.spawnTimer[1], 0.28);
  // The nearest ship is 190 px away here: shipAt returns null and no timer is added.
  h.g.reactTo(ev(sim::EventSpawn, {1200, 800}));
  EXPECT_EQ(h.g.spawnTimer.size(), 1u);
}

TEST(Events, VolumeFallsWithDistanceFromTheFollowedShip) {
  // A want of -1 marks silence. At 850 px half the volume is left, 0.7 x 0.5 = 0.35; at 1700 it
  // reaches 0 and beyond that it stays there.
  for (auto [dist, want] : std::vector<std::pair<double, double>>{{0, 0.7}, {850, 0.35}, {1700, -1}, {2500, -1}}) {
    SCOPED_TRACE(dist);
    Heard h;
    h.g.reactTo(ev(sim::EventHit, {1000 + dist, 800}));
    if (want < 0) {
      EXPECT_TRUE(h.played.empty());  // volume 0 plays nothing
    } else {
      ASSERT_EQ(h.played.size(), 1u);
      EXPECT_NEAR(h.played[0].volume, want, 1e-12);
    }
    // The splatter does not depend on distance: a hit too far to hear still leaves its 7
    // particles.
    EXPECT_EQ(h.g.parts.size(), 7u);
  }
  // Nothing to follow: silent, effects all the same.
  Heard none;
  none.w.Ships.clear();
  none.w.Reindex();
  none.g.reactTo(ev(sim::EventHit));
  EXPECT_TRUE(none.played.empty());
  EXPECT_EQ(none.g.parts.size(), 7u);
  // Muted: the same.
  Heard muted;
  muted.g.muted = true;
  muted.g.reactTo(ev(sim::EventBombBlast));
  // reactTo does not look at muted, so the ring below appears although nothing is played.
  EXPECT_TRUE(muted.played.empty());
  EXPECT_EQ(muted.g.waves.size(), 1u);
}

TEST(Events, ExplosionTakesTheDeadShipsColour) {
  Heard h;
  snapshot::Ship& dead = h.addShip(2, "Bot");
  // shipColorAt considers only dead ships, and only those less than 1 px from the point.
  dead.Alive = false;
  dead.Freq = 3;
  dead.Pos = {500, 500};
  h.g.spawnExplosion(h.g.shipColorAt({500.5, 500}), false, {500, 500}, {}, {});
  // Half a pixel off still finds the wreck; 2 px off, on the next line, falls back to the default
  // colour.
  EXPECT_EQ(h.g.shipColorAt({500.5, 500}), freqColor(3));
  EXPECT_EQ(h.g.shipColorAt({502, 500}), (Color{255, 120, 120, 255}));
  EXPECT_EQ(h.g.debris[0].col, freqColor(3));  // piece 0 of each group wears it
}

// The wording depends on the flown ship and the colour on the own ship, which differ while
// spectating: the own kill then reads "Ace destroyed Bot" but keeps the team colour. A killer that
// matches no ship, or no killer at all, gets the plain colour.
TEST(Events, KillFeedLines) {
  struct Row {
    const char* what;
    std::string killer, victim;
    bool spectating;
    std::string text;
    Color col;
  };
  const Color team = freqColor(0), plain{255, 210, 140, 255};
  const std::vector<Row> rows = {
      {"no killer", "", "Bot", false, "Bot was destroyed", plain},
      {"own bomb", "", "Ace", false, "You were destroyed", plain},
      {"spectating: own bomb", "", "Ace", true, "Ace was destroyed", plain},
      {"own kill", "Ace", "Bot", false, "You destroyed Bot", team},
      {"own death", "Bot", "Ace", false, "Bot destroyed YOU", plain},
      {"teammate's kill", "Mate", "Bot", false, "Mate destroyed Bot", team},
      {"unknown names", "Ghost", "Shade", false, "Ghost destroyed Shade", plain},
      {"spectating: own kill", "Ace", "Bot", true, "Ace destroyed Bot", team},
      {"spectating: own death", "Bot", "Ace", true, "Bot destroyed Ace", plain},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Heard h;
    // Bot is moved to another team, while Mate stays on the own ship's.
    h.addShip(2, "Bot").Freq = 1;
    h.addShip(3, "Mate");
    // With no controlled ship, addKill has no "You" to write, yet playerShip still finds Ace.
    if (r.spectating) h.g.controlledID = 0;
    h.g.addKill(r.killer, r.victim);
    ASSERT_EQ(h.g.killFeed.size(), 1u);
    EXPECT_EQ(h.g.killFeed[0].text, r.text);
    EXPECT_EQ(h.g.killFeed[0].col, r.col);
    EXPECT_EQ(h.g.killFeed[0].life, 5.5);
  }
  Heard h;
  // Seven lines into a feed of six: B0, the oldest, drops off the front.
  for (int i = 0; i < 7; i++) h.g.addKill("", "B" + std::to_string(i));
  ASSERT_EQ(h.g.killFeed.size(), 6u);
  EXPECT_EQ(h.g.killFeed.front().text, "B1 was destroyed");
  EXPECT_EQ(h.g.killFeed.back().text, "B6 was destroyed");
}

TEST(Events, KillsPayTheFlashAndTheOwnDeathTheTip) {
  Heard h;
  h.g.pump = [](double) {};  // local play: tips show
  sim::Event k = ev(sim::EventKill);
  k.Killer = "Ace";
  k.Victim = "Bot";
  k.MoneyReward = 120;
  k.ExpGained = 7;
  // Ace is the killer and not the victim, so rewardOrDeath sets the flash and leaves the tip
  // alone.
  h.g.reactTo(k);
  EXPECT_EQ(h.g.gainMoney, 120);
  EXPECT_EQ(h.g.gainExp, 7);
  EXPECT_EQ(h.g.gainTimer, 5);
  EXPECT_TRUE(h.g.tipText.empty());

  // A self-kill names no killer: no flash, an empty killer, and the tip once.
  h.g.gainTimer = 0;
  k.Killer = "";
  k.Victim = "Ace";
  // A stale name, so the check below proves that a death without a killer overwrites it.
  h.g.deathKiller = "Someone";
  h.g.reactTo(k);
  EXPECT_EQ(h.g.gainTimer, 0);
  EXPECT_EQ(h.g.deathKiller, "");
  EXPECT_EQ(h.g.killFeed.back().text, "You were destroyed");
  EXPECT_EQ(h.g.tipText, "You respawn automatically. Recharge by resting in a green SAFETY ZONE.");
  // Emptied by hand, so a tip shown again by the second death would be noticed.
  h.g.tipText.clear();
  k.Killer = "Bot";
  h.g.reactTo(k);
  EXPECT_EQ(h.g.deathKiller, "Bot");
  EXPECT_TRUE(h.g.tipText.empty());  // once per game
}

TEST(Events, EngineLoopsEaseTowardsTheirTargets) {
  Heard h;
  snapshot::Ship& s = h.ship(1);
  s.Stats.MaxSpeed = 400;
  s.Vel = {0, 200};
  s.Control.Thrust = true;
  h.g.updateEngineSounds();
  // Half of the top speed gives a target of 0.18 + 0.24 x 0.5 = 0.30, and one update covers 12 %
  // of the way from 0: 0.036.
  EXPECT_NEAR(h.g.engineVol, 0.12 * (0.18 + 0.24 * 0.5), 1e-12);
  EXPECT_EQ(h.g.abVol, 0);
  s.Control.Afterburner = true;
  const double e = h.g.engineVol;
  h.g.updateEngineSounds();
  // The afterburner replaces the engine sound: the engine's target becomes 0, so it keeps 88 % of
  // 0.036, while the other loop starts towards 0.42.
  EXPECT_NEAR(h.g.engineVol, e * 0.88, 1e-12);
  EXPECT_NEAR(h.g.abVol, 0.12 * 0.42, 1e-12);
  s.Energy = 0;  // no afterburner on an empty tank: the plain engine
  // A top speed of 0 cannot be divided by; the engine's target is then a flat 0.24.
  s.Stats.MaxSpeed = 0;
  // Both start from 0 again, so the next check sees a single step, 0.0288.
  h.g.engineVol = h.g.abVol = 0;
  h.g.updateEngineSounds();
  EXPECT_NEAR(h.g.engineVol, 0.12 * 0.24, 1e-12);
  EXPECT_EQ(h.g.abVol, 0);
  // Without a bank nothing eases.
  h.g.sfx.reset();
  h.g.updateEngineSounds();
  // One more step would have brought it to about 0.054.
  EXPECT_NEAR(h.g.engineVol, 0.12 * 0.24, 1e-12);
}

}  // namespace
}  // namespace render
