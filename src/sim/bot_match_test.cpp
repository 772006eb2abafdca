// Whole bot matches, stepped headless: bots must fight, stay sane and repeat exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sim/bot_fixture_test.h"
#include "sim/persona.h"
#include "sim/sense.h"

namespace sim {
namespace {

using bottest::kDt;

// A walled 3200 x 2400 test arena: interior walls, asteroids, one base in a corner.
World matchArena(int64_t seed) {
  World w = bottest::arena(3200, 2400,
                           {
                               {700, 500, 60, 700},     // left wall
                               {1300, 1100, 600, 60},   // middle bar
                               {2400, 1200, 60, 800},   // right wall
                               {1000, 1700, 400, 60},   // lower bar
                               {1500, 400, 120, 120},   // asteroids
                               {2600, 500, 90, 90},
                               {400, 1900, 100, 100},
                           },
                           {{2800, 100, 300, 300}});
  w.SpawnPoints = {{300, 300}, {1600, 800}, {2900, 2100}, {300, 2100}, {1900, 1500}, {1100, 1300}};
  w.Rng.emplace(seed);
  return w;
}

// Four hull flavours so every weapon gets used: plain guns, bouncing guns with bombs,
// multifire, and a mine layer.
ShipStats hullStats(int kind) {
  ShipStats st = bottest::fighterStats();
  switch (kind % 4) {
    case 1:
      st.BulletBounces = 1;
      st.BombSpeedFactor = 0.6;
      st.BombCooldown = 1;
      st.BombFireEnergy = 200;
      break;
    case 2:
      st.Multifire = true;
      st.MultifireCooldown = 0.3;
      st.MaxSpeed = 520;
      break;
    case 3:
      st.MaxMines = 3;
      st.MineEnergy = 150;
      st.MineDelay = 0.8;
      st.BombSpeedFactor = 0.5;
      st.BombShrapnel = true;
      break;
    default:
      break;
  }
  return st;
}

void addMatchBots(World& w) {
  const auto& personas = personaTable();
  for (int i = 0; i < 8; i++) {
    Ship s;
    s.Pilot = "bot" + std::to_string(i + 1);
    s.Stats = hullStats(i);
    s.Persona = personas[static_cast<size_t>(i) % personas.size()];
    s.IsBot = true;
    s.Freq = -1;
    s.GunLevel = 1 + i % 2;
    s.BombLevel = 1 + i % 3;
    s.BombProx = 1;
    s.BulletDamageLevel = 200;
    s.BulletDamageUpgrade = 100;
    s.BombDamageLevel = 450;
    s.ShrapPercent = 500;
    s.Energy = s.Stats.MaxEnergy;
    s.Alive = true;
    s.Pos = w.SpawnPoint(s.Stats.Radius);
    w.AddShip(std::move(s));
  }
}

struct matchFigures {
  int kills = 0;
  int bombs = 0;
  int mines = 0;
  double longestWedge = 0;  // seconds
  int badSteps = 0;         // steps with a NaN or out-of-arena ship
  int firstBadStep = -1;
};

// Steps a match, watching every ship after every step. A bot is wedged while it sits against a
// wall or obstacle without getting 60 px away from where it first touched.
matchFigures runMatch(World& w, int steps) {
  matchFigures f;
  std::vector<double> wedge(w.Ships.size(), 0);
  std::vector<Vec2> anchor(w.Ships.size());
  for (int step = 0; step < steps; step++) {
    w.Step(kDt);
    for (const Event& e : w.DrainEvents()) {
      if (e.Type == EventKill && !e.Killer.empty()) f.kills++;
      if (e.Type == EventFire && e.IsBomb) f.bombs++;
      if (e.Type == EventMineLaid) f.mines++;
    }
    for (size_t i = 0; i < w.Ships.size(); i++) {
      const Ship& s = *w.Ships[i];
      const bool sane = std::isfinite(s.Pos.X) && std::isfinite(s.Pos.Y) && std::isfinite(s.Vel.X) &&
                        std::isfinite(s.Vel.Y) && s.Pos.X >= 0 && s.Pos.X <= w.Width && s.Pos.Y >= 0 &&
                        s.Pos.Y <= w.Height;
      if (!sane) {
        if (f.firstBadStep < 0) f.firstBadStep = step;
        f.badSteps++;
      }
      const bool againstWall = s.Alive && blockedAt(w, s.Pos, s.Stats.Radius + 4);
      if (againstWall && wedge[i] > 0 && s.Pos.Sub(anchor[i]).Len() <= 60) {
        wedge[i] += kDt;
      } else if (againstWall) {
        wedge[i] = kDt;
        anchor[i] = s.Pos;
      } else {
        wedge[i] = 0;
      }
      f.longestWedge = std::max(f.longestWedge, wedge[i]);
    }
  }
  return f;
}

TEST(BotMatch, EightBotsFightSixtySecondsSanely) {
  World w = matchArena(20261215);
  addMatchBots(w);
  const matchFigures f = runMatch(w, 60 * 120);
  std::printf("bot match: %d kills in 60 s, %d bombs, %d mines, longest wedge %.2f s\n", f.kills, f.bombs,
              f.mines, f.longestWedge);
  RecordProperty("kills", f.kills);
  RecordProperty("longest_wedge_ms", static_cast<int>(f.longestWedge * 1000));
  EXPECT_GT(f.kills, 0);
  EXPECT_GT(f.bombs, 0);
  EXPECT_GT(f.mines, 0);
  EXPECT_EQ(f.badSteps, 0) << "first at step " << f.firstBadStep;
  EXPECT_LE(f.longestWedge, 5.0);
  // Every behaviour label seen is one of the controller's.
  for (const auto& s : w.Ships) {
    static const char* labels[] = {"", "leave-base", "dodge", "unstick", "avoid-base", "rush-hill",
                                   "combat", "kite", "hold-hill", "patrol"};
    bool known = false;
    for (const char* l : labels) known = known || s->Behavior == l;
    EXPECT_TRUE(known) << s->Behavior;
  }
}

TEST(BotMatch, HillMatchGathersOnTheHill) {
  World w = matchArena(77);
  w.Objective = {1500, 1800, 500, 400};
  addMatchBots(w);
  const matchFigures f = runMatch(w, 20 * 120);
  EXPECT_EQ(f.badSteps, 0);
  int onHill = 0;
  for (const auto& s : w.Ships)
    if (s->Alive && w.Objective.Expand(200).Contains(s->Pos)) onHill++;
  EXPECT_GE(onHill, 3);
}

TEST(BotMatch, SeededMatchRepeatsExactly) {
  auto digestAfter = [](int64_t seed) {
    World w = matchArena(seed);
    addMatchBots(w);
    runMatch(w, 20 * 120);
    return Digest(w);
  };
  const uint64_t first = digestAfter(99);
  EXPECT_EQ(digestAfter(99), first);
  EXPECT_NE(digestAfter(100), first);
}

}  // namespace
}  // namespace sim
