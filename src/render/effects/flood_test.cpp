// A server can send any number of events: every list an event adds to stops at its ceiling.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"

namespace render {
namespace {

using hudtest::ev;

TEST(EventFlood, FillsEachListOnlyToItsCeiling) {
  hudtest::Scene s;
  s.addShip(1, "Ace");
  sim::Event blast = ev(sim::EventBombBlast);
  blast.Radius = 100;
  sim::Event hit = ev(sim::EventHit);
  hit.LowHealth = true;
  // Far more than any ceiling, without a tick to age them away.
  for (int i = 0; i < 5000; i++) {
    for (const sim::Event& e : {blast, ev(sim::EventExplode), hit, ev(sim::EventSpawn)}) s.g.reactTo(e);
  }
  EXPECT_EQ(s.g.waves.size(), kWaveCeiling);
  EXPECT_EQ(s.g.spawnFX.size(), kSpawnFXCeiling);
  EXPECT_EQ(s.g.bombMarks.size(), kBombMarkCeiling);
  // A burst begun below its ceiling finishes: at most one burst's worth over it.
  EXPECT_LE(s.g.parts.size(), kBurstParticleCeiling + 102);
  EXPECT_LE(s.g.debris.size(), kBurstDebrisCeiling + 25);
  // Ageing still clears them, and then the lists take new entries again.
  for (int i = 0; i < 200; i++) s.g.ageCosmetics(1.0 / 120);
  EXPECT_TRUE(s.g.waves.empty());
  EXPECT_TRUE(s.g.spawnFX.empty());
  EXPECT_TRUE(s.g.bombMarks.empty());
  s.g.reactTo(blast);
  EXPECT_EQ(s.g.waves.size(), 1u);
  EXPECT_EQ(s.g.bombMarks.size(), 1u);
}

}  // namespace
}  // namespace render
