// A server can send any number of events: every list an event adds to stops at its ceiling, and a
// frame draws no more of each list than its own ceiling, the nearest ones.
#include <gtest/gtest.h>

#include <functional>

#include "platform/glow.h"
#include "render/hud/hud_fixture_test.h"

namespace render {
namespace {

using hudtest::ev;
using platform::Call;
using platform::CallOp;

// Rounds of a blast, an explosion, a hit in low health and a warp-in at the own ship, without a
// tick to age them away.
void flood(Game& g, int rounds) {
  sim::Event blast = ev(sim::EventBombBlast);
  blast.Radius = 100;
  sim::Event hit = ev(sim::EventHit);
  hit.LowHealth = true;
  for (int i = 0; i < rounds; i++) {
    for (const sim::Event& e : {blast, ev(sim::EventExplode), hit, ev(sim::EventSpawn)}) g.reactTo(e);
  }
}

TEST(EventFlood, FillsEachListOnlyToItsCeiling) {
  hudtest::Scene s;
  s.addShip(1, "Ace");
  flood(s.g, 5000);  // far more than any ceiling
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
  flood(s.g, 1);
  EXPECT_EQ(s.g.waves.size(), 1u);
  EXPECT_EQ(s.g.bombMarks.size(), 1u);
}

// The own ship in the middle of the view, which shows the arena from (360, 440) to (1640, 1160).
struct Centred : hudtest::Scene {
  Centred() {
    addShip(1, "Ace");
    g.camX = 360;
    g.camY = 440;
    (void)platform::GlowImage();  // made before the frames that draw them
    (void)platform::WhiteSubImage();
  }
};

// Screen points of what one list drew, one a drawn item.
std::vector<sim::Vec2> glowCentres(const std::vector<Call>& calls) {
  std::vector<sim::Vec2> out;
  const platform::Image& glow = platform::GlowImage();
  for (const Call& c : calls) {
    if (c.Op != CallOp::DrawImage || c.Src != glow.ID()) continue;
    sim::Vec2 p;
    c.ImageOpts.Geo.Apply(glow.Width() / 2.0, glow.Height() / 2.0, &p.X, &p.Y);
    out.push_back(p);
  }
  return out;
}
std::vector<sim::Vec2> shapeCentres(const std::vector<Call>& calls, CallOp op, uint8_t red) {
  std::vector<sim::Vec2> out;
  for (const Call& c : calls) {
    if (c.Op == op && c.Col.R == red) out.push_back({c.Args[0], c.Args[1]});
  }
  return out;
}
std::vector<sim::Vec2> stickCentres(const std::vector<Call>& calls) {
  std::vector<sim::Vec2> out;
  for (const Call& c : calls) {
    if (c.Op != CallOp::DrawTriangles) continue;
    for (size_t i = 0; i + 3 < c.Vertices.size(); i += 4) {
      out.push_back({(c.Vertices[i].DstX + c.Vertices[i + 2].DstX) / 2, (c.Vertices[i].DstY + c.Vertices[i + 2].DstY) / 2});
    }
  }
  return out;
}

// Ten times a list's ceiling in view, every other one of the first 2 x ceiling at the view's
// centre and all others in its corner: a frame draws the ceiling's worth, all from the centre.
TEST(EventFlood, AFrameDrawsTheNearestUpToEachCeiling) {
  const sim::Vec2 centre{1000, 800}, corner{1500, 1100};
  struct Row {
    const char* list;
    size_t ceiling, callsEach;
    std::function<void(Game&, sim::Vec2)> add;
    std::function<void(Game&, const platform::Image&)> draw;
    std::function<std::vector<sim::Vec2>(const std::vector<Call>&)> drawn;
    sim::Vec2 centreOnScreen;
  };
  const sim::Vec2 onScreen{640, 360};
  // The minimap's window is centred on the own ship too, 2,000 x 1,500 px into the 280 x 210 inset.
  const sim::Vec2 onMinimap{1280 - 298 + 140, 720 - 228 + 105};
  const std::vector<Row> rows = {
      {"waves", kDrawnWaves, 3, [](Game& g, sim::Vec2 p) { g.waves.push_back({p, 0.3, 0.55, 100, Color{255, 0, 0, 255}}); },
       [](Game& g, const platform::Image& d) { g.drawWaves(d); }, glowCentres, onScreen},
      {"warp-in flashes", kDrawnSpawnFX, 1, [](Game& g, sim::Vec2 p) { g.spawnFX.push_back({p, 0.2, 0.28, 34}); },
       [](Game& g, const platform::Image& d) { g.drawSpawnFX(d); },
       [](const std::vector<Call>& c) { return shapeCentres(c, CallOp::StrokeCircle, 130); }, onScreen},
      {"debris", kDrawnDebris, 1,
       [](Game& g, sim::Vec2 p) {
         shard s;
         s.pos = p;
         s.life = s.maxLife = 1;
         s.size = 3;
         g.debris.push_back(s);
       },
       [](Game& g, const platform::Image& d) { g.drawDebris(d); }, stickCentres, onScreen},
      {"blast marks", kDrawnBombMarks, 1, [](Game& g, sim::Vec2 p) { g.bombMarks.push_back({p, 0}); },
       [](Game& g, const platform::Image& d) { g.drawMinimapPhase(d, 0); },
       [](const std::vector<Call>& c) { return shapeCentres(c, CallOp::FillCircle, 255); }, onMinimap},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.list);
    Centred s;
    for (size_t i = 0; i < 10 * r.ceiling; i++) r.add(s.g, i < 2 * r.ceiling && i % 2 == 1 ? centre : corner);
    const std::vector<sim::Vec2> got = r.drawn(s.draw([&](const platform::Image& d) { r.draw(s.g, d); }));
    ASSERT_EQ(got.size(), r.callsEach * r.ceiling);
    for (const sim::Vec2& p : got) {
      ASSERT_NEAR(p.X, r.centreOnScreen.X, 0.01);
      ASSERT_NEAR(p.Y, r.centreOnScreen.Y, 0.01);
    }
    // Below the ceiling everything in view is drawn.
    Centred few;
    for (size_t i = 0; i < r.ceiling; i++) r.add(few.g, i % 2 ? centre : corner);
    EXPECT_EQ(r.drawn(few.draw([&](const platform::Image& d) { r.draw(few.g, d); })).size(), r.callsEach * r.ceiling);
  }
}

// Warp-in flashes go out a kind of stroke or stamp at a time, so that many of them cost a few
// draws: rings, then glows, then sparks, each flash as it would look alone.
TEST(EventFlood, WarpInFlashesDrawInThreePasses) {
  Centred s;
  for (int i = 0; i < 5; i++) s.g.spawnFX.push_back({{900 + 40.0 * i, 800}, 0.2, 0.28, 34});
  std::vector<CallOp> runs;
  for (const Call& c : s.draw([&](const platform::Image& d) { s.g.drawSpawnFX(d); })) {
    if (runs.empty() || runs.back() != c.Op) runs.push_back(c.Op);
  }
  EXPECT_EQ(runs, (std::vector<CallOp>{CallOp::StrokeCircle, CallOp::DrawImage, CallOp::StrokeLine}));
}

// A whole frame under a flood of events costs what a quiet one does plus at most the effects'
// ceilings: a bounded number of draws and of vertices, however many events came.
TEST(EventFlood, AFloodedFrameStaysWithinTheCeilings) {
  struct cost {
    size_t calls = 0, vertices = 0;
  };
  auto frame = [](Centred& s) {
    cost c;
    for (const Call& call : s.draw([&](const platform::Image& d) { s.g.Draw(d); })) {
      c.calls++;
      c.vertices += call.Vertices.size();
    }
    return c;
  };
  Centred quiet;
  const cost base = frame(quiet);
  Centred s;
  flood(s.g, 2000);
  ASSERT_GE(s.g.debris.size(), kBurstDebrisCeiling);
  const cost flooded = frame(s);
  // Per drawn item: a ring's three glows, a flash's ring, two glows and four strokes, a blast mark;
  // the particles and the debris one batch each, a chunk of debris at most 25 vertices.
  EXPECT_LE(flooded.calls, base.calls + 3 * kDrawnWaves + 7 * kDrawnSpawnFX + kDrawnBombMarks + 2);
  EXPECT_LE(flooded.vertices, base.vertices + 4 * s.g.parts.size() + 25 * kDrawnDebris);
}

}  // namespace
}  // namespace render
