// The numbers of the play screen's effects, read from the effect lists and the recorded draw
// calls rather than from pixels: the explosion's colour and the blast shake as the event
// reactions set them, the shockwave and warp-in drawing, engine flames and nozzle glows, the size
// and tint of every particle kind, the trailing chunks of a bomb kill, the followed ship's
// exhaust under the cap, and the sparks of a bullet hit.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/glow.h"
#include "render/colors.h"
#include "render/hud/hud_fixture_test.h"
#include "render/hull_art.h"

namespace render {
namespace {

using hudtest::Scene;
using platform::Call;
using platform::CallOp;

using hudtest::ev;

// A vertex's straight-alpha colour in 8-bit channels.
Color tint(const platform::Vertex& v) {
  // Rounds rather than truncates, because a channel divided by 255 and multiplied back in float
  // can land just below its whole number.
  auto c = [](float f) { return static_cast<uint8_t>(std::lround(f * 255)); };
  return Color{c(v.R), c(v.G), c(v.B), c(v.A)};
}

// A glow stamp as drawn: centre, radius and alpha.
struct stamp {
  double x, y, r, a;
};
// Picks the glow image's draws out of the recorded calls, in draw order. Geo.A is the horizontal
// scale, so half the scaled width is the radius, and the translation is the top left corner, so
// adding the radius gives the centre. This holds only for stamps that are neither rotated nor
// stretched.
std::vector<stamp> stamps(const std::vector<Call>& calls) {
  std::vector<stamp> out;
  const double w = platform::GlowImage().Width();
  for (const Call& c : calls) {
    if (c.Op != CallOp::DrawImage || c.Src != platform::GlowImage().ID()) continue;
    const double r = c.ImageOpts.Geo.A * w / 2;
    out.push_back({c.ImageOpts.Geo.TX + r, c.ImageOpts.Geo.TY + r, r, c.ImageOpts.Scale.A});
  }
  return out;
}

// The event carries no colour here; the dead ship is found by its place. Half a pixel away still
// matches and gives the colour of freq 3, while two pixels away falls back to the default red.
TEST(EffectReactions, ExplosionWearsTheDeadShipsColour) {
  Scene s;
  s.addShip(1, "Ace");
  snapshot::Ship& dead = s.addShip(2, "Bot");
  dead.Alive = false;
  dead.Freq = 3;
  dead.Pos = {500, 500};
  s.g.reactTo(ev(sim::EventExplode, {500.5, 500}));
  // Index 21 is read below, so a shorter list has to stop the test here.
  ASSERT_GE(s.g.debris.size(), 22u);
  // Piece 0 of the sticks, 0 and 3 of the chunks, 0 and 4 of the large chunks.
  for (size_t i : {0, 3, 6, 9, 12, 15, 17, 21}) EXPECT_EQ(s.g.debris[i].col, freqColor(3)) << i;
  s.g.debris.clear();
  s.g.reactTo(ev(sim::EventExplode, {502, 500}));  // 2 px off: no ship's colour
  EXPECT_EQ(s.g.debris[0].col, (Color{255, 120, 120, 255}));
}

// The shake falls off linearly with distance: 16 at the blast, 8 at 200 px, nothing at 400 px.
// Only the followed ship counts, so a dead own ship doesn't silence the shake while the living bot
// is followed.
TEST(EffectReactions, BlastShakeIsMeasuredFromTheFollowedShipWhileItLives) {
  struct Row {
    const char* what;
    bool followBot, botDead, ownDead;
    double want;
  };
  // The own ship sits at the blast (1000, 800); the bot 200 px away; radius 120, so the shake
  // reaches 400 px.
  const std::vector<Row> rows = {
      {"own ship at the blast", false, false, false, 16},
      {"own ship dead", false, false, true, 0},
      {"following the bot", true, false, false, 16 * (1 - 200.0 / 400)},
      {"following the bot, it is dead", true, true, false, 0},
      {"following the bot, own ship dead", true, false, true, 16 * (1 - 200.0 / 400)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Scene s;
    s.addShip(1, "Ace").Alive = !r.ownDead;
    snapshot::Ship& bot = s.addShip(2, "Bot");
    bot.Pos = {1200, 800};
    bot.Alive = !r.botDead;
    // Clearing controlledID along with setting focusID makes this a spectator's view; otherwise
    // the own ship would still be under control.
    if (r.followBot) s.g.controlledID = 0, s.g.focusID = 2;
    sim::Event e = ev(sim::EventBombBlast, {1000, 800});
    e.Radius = 120;
    s.g.reactTo(e);
    EXPECT_NEAR(s.g.shakeMag, r.want, 1e-12);
  }
}

// The full radius is 0.7 of the blast's, at most 130: a blast of 300 would give 210 and is capped,
// one of 100 gives 70. The ring starts at 0.35 of that and grows by 1 - t², where t is the share
// of life left. At age 0.275 s t is 0.5, so the factor is 0.35 + 0.65 * 0.75.
TEST(EffectDrawing, ShockwaveGrowsToItsCappedRadiusAndFades) {
  struct Row {
    double radius, age, R;  // blast radius, seconds since it, ring radius R
  };
  const std::vector<Row> rows = {
      {300, 0, 130 * 0.35},                       // capped at 130 from the start
      {300, 0.275, 130 * (0.35 + 0.65 * 0.75)},   // half its life
      {100, 0.4125, 70 * (0.35 + 0.65 * 0.9375)},  // 0.7 of a small blast's radius
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.radius);
    Scene s;
    s.addShip(1, "Ace");
    // This camera puts the blast at (400, 300) on the screen, the centre expected of each stamp.
    s.g.camX = 600;
    s.g.camY = 500;
    sim::Event e = ev(sim::EventBombBlast, {1000, 800});
    e.Radius = r.radius;
    e.Level = 3;
    s.g.reactTo(e);
    if (r.age > 0) s.g.ageCosmetics(r.age);
    ASSERT_EQ(s.g.waves.size(), 1u);
    (void)platform::GlowImage();
    const auto got = stamps(s.draw([&](const platform::Image& d) { s.g.drawWaves(d); }));
    const double t = 1 - r.age / 0.55;
    // Three concentric stamps, widest first, all fading with t². The innermost also shrinks
    // relative to the ring: at t = 0.5 its factor is 0.8. The stamp order matters, as the
    // comparison goes by index.
    const std::vector<stamp> want = {{400, 300, r.R, 0.55 * t * t},
                                     {400, 300, 0.62 * r.R, 0.6 * t * t},
                                     {400, 300, 0.32 * r.R * (0.6 + 0.4 * t), 0.85 * t * t}};
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_NEAR(got[i].x, want[i].x, 1e-3) << i;
      EXPECT_NEAR(got[i].y, want[i].y, 1e-3) << i;
      EXPECT_NEAR(got[i].r, want[i].r, 1e-9) << i;
      EXPECT_NEAR(got[i].a, want[i].a, 1e-6) << i;
    }
    const Call& first = s.rec.Calls().front();
    // The colour scale has the alpha multiplied in, so red fades together with the stamp's
    // opacity.
    EXPECT_EQ(first.ImageOpts.Scale.R, levelColors[3].R / 255.0f * static_cast<float>(0.55 * t * t));
  }
}

// The warp-in flash lives 0.28 s, so ageing it by 0.14 s leaves exactly half. The ring has then
// grown to 5 + 34 * 0.75 = 30.5 px.
TEST(EffectDrawing, WarpInRingGlowAndSparkleAtHalfLife) {
  Scene s;
  s.addShip(1, "Ace");
  s.g.camX = 600;
  s.g.camY = 500;
  s.g.reactTo(ev(sim::EventSpawn, {1000, 800}));
  s.g.ageCosmetics(0.14);  // t = 0.5, u = 0.5
  (void)platform::GlowImage();
  const auto& calls = s.draw([&](const platform::Image& d) { s.g.drawSpawnFX(d); });
  // The filtered lists come from the draw just recorded, so they have to be read before another
  // draw is made.
  const auto rings = s.calls(CallOp::StrokeCircle);
  ASSERT_EQ(rings.size(), 1u);
  EXPECT_EQ(rings[0].Args, (std::vector<float>{400, 300, 5 + 34 * 0.75f, 2}));
  EXPECT_EQ(rings[0].Col, (Color{130, 185, 255, 105}));
  EXPECT_TRUE(rings[0].AntiAlias);
  const auto glows = stamps(calls);
  ASSERT_EQ(glows.size(), 2u);
  EXPECT_NEAR(glows[0].r, 18, 1e-9);
  EXPECT_NEAR(glows[0].a, 0.425, 1e-6);
  // The inner glow is 0.42 of the outer one's radius, 7.56 px, and slightly more opaque.
  EXPECT_NEAR(glows[1].r, 0.42 * 18, 1e-9);
  EXPECT_NEAR(glows[1].a, 0.475, 1e-6);
  // The sparkle: h = 34 t^2 = 8.5; the cross at full length, the diagonals at half.
  const auto lines = s.calls(CallOp::StrokeLine);
  // Each row holds both end points and then the width. The cross reaches 8.5 px from (400, 300);
  // the diagonals go 4.25 px along each axis and are drawn thinner.
  const std::vector<std::vector<float>> want = {{391.5f, 300, 408.5f, 300, 2},
                                                {400, 291.5f, 400, 308.5f, 2},
                                                {395.75f, 295.75f, 404.25f, 304.25f, 1.5f},
                                                {395.75f, 304.25f, 404.25f, 295.75f, 1.5f}};
  ASSERT_EQ(lines.size(), want.size());
  for (size_t i = 0; i < lines.size(); i++) {
    EXPECT_EQ(lines[i].Args, want[i]) << i;
    EXPECT_EQ(lines[i].Col, (Color{185, 222, 255, 117})) << i;
    EXPECT_TRUE(lines[i].AntiAlias) << i;
  }
}

// Flame size follows from the hull's radius, the flicker and a factor for the hull's nozzles. With
// radius 16 the javelin's outer flame is (0.42 * 0.78 + 0.42) * 16 = 11.96 px long; the warbird's
// is 0.82 of that, 9.81 px.
TEST(EffectDrawing, FlamesShrinkOnTwinNozzlesAndTheGlowFadesAfterThrust) {
  // Heading 0 at tick 0: flicker 0.78; the flames point down the screen from each nozzle.
  struct Row {
    const char* hull;
    double k, glowR;
  };
  for (const Row& r : {Row{"javelin", 1, 0.2}, Row{"warbird", 0.82, 0.13}}) {
    SCOPED_TRACE(r.hull);
    Scene s;
    snapshot::Ship& ship = s.addShip(1, "Ace");
    ship.HullType = r.hull;
    ship.Stats.Radius = 16;
    ship.Control.Thrust = true;
    s.g.camX = 600;
    s.g.camY = 500;
    const auto& nozzles = enginesFor(r.hull);
    s.draw([&](const platform::Image& d) { s.g.drawShipFlame(d, ship); });
    const auto flames = s.calls(CallOp::DrawTriangles);
    // Each nozzle draws two flames, the outer one first and the inner one over it, so even indices
    // are outer flames and i / 2 is the nozzle.
    ASSERT_EQ(flames.size(), 2 * nozzles.size());
    for (size_t i = 0; i < flames.size(); i++) {
      const bool outer = i % 2 == 0;
      const sim::Vec2 n = shipLocalToWorld(ship, nozzles[i / 2].X, nozzles[i / 2].Y);
      const double len = (outer ? 0.42 * 0.78 + 0.42 : 0.26 * 0.78 + 0.26) * 16 * r.k;
      const double half = (outer ? 0.15 : 0.085) * 16 * r.k;
      // The limits start inverted, so the first vertex replaces all four of them.
      double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
      for (const platform::Vertex& v : flames[i].Vertices) {
        minX = std::min<double>(minX, v.DstX), maxX = std::max<double>(maxX, v.DstX);
        minY = std::min<double>(minY, v.DstY), maxY = std::max<double>(maxY, v.DstY);
      }
      // The flame is centred on its nozzle sideways but starts at the nozzle lengthwise, so only
      // the X bounds are symmetrical.
      EXPECT_NEAR(minX, n.X - 600 - half, 1e-3) << i;
      EXPECT_NEAR(maxX, n.X - 600 + half, 1e-3) << i;
      EXPECT_NEAR(minY, n.Y - 500, 1e-3) << i;
      EXPECT_NEAR(maxY, n.Y - 500 + len, 1e-3) << i;
      EXPECT_EQ(tint(flames[i].Vertices[0]), outer ? (Color{255, 130, 30, 200}) : (Color{255, 225, 130, 225}));
    }

    // The nozzle glow: 200 while thrusting, fading to nothing one second after.
    for (auto [t, alpha] : std::vector<std::pair<double, int>>{{0, 200}, {0.25, 150}, {0.5, 100}, {1, -1}}) {
      // The timer is set by hand for ship ID 1, so the fade can be sampled without running ticks.
      // Alpha is 200 * (1 - t), and -1 in the table means that no circle may be drawn.
      s.g.thrustTimer[1] = t;
      s.draw([&](const platform::Image& d) { s.g.drawShipGlow(d, ship); });
      const auto glows = s.calls(CallOp::FillCircle);
      if (alpha < 0) {
        EXPECT_TRUE(glows.empty()) << t;
        continue;
      }
      ASSERT_EQ(glows.size(), nozzles.size()) << t;
      EXPECT_EQ(glows[0].Col, (Color{255, 180, 80, static_cast<uint8_t>(alpha)})) << t;
      // The third argument is the circle's radius: 3.2 px for the javelin and 2.08 px for the
      // warbird.
      EXPECT_FLOAT_EQ(glows[0].Args[2], static_cast<float>(r.glowR * 16)) << t;
    }
  }
}

TEST(EffectDrawing, EachParticleKindHasItsSizeAndTint) {
  struct Row {
    const char* what;
    // A plain function pointer is enough because the lambdas in the table capture nothing. Each
    // sets the one field that selects the kind; the exhaust row sets none and so checks the
    // default.
    void (*mark)(particle&);
    // Half the side of the drawn square: a base size plus a part that depends on life, for a flash
    // 1.5 + 3.5 * 0.5 = 3.25 px.
    double h;
    Color col;
  };
  // Every kind at half its life.
  const std::vector<Row> rows = {
      {"flash", [](particle& p) { p.flash = true; }, 1.5 + 3.5 * 0.5, Color{255, 217, 80, 127}},
      {"red", [](particle& p) { p.red = true; }, 1.5 + 3 * 0.5, Color{255, 30, 20, 127}},
      {"cool hit", [](particle& p) { p.coolHit = true; }, 1.5 + 3 * 0.5, Color{75, 95, 255, 117}},
      {"bomb trail", [](particle& p) { p.bombLvl = 2; }, 1 + 2.4 * 0.5, bombTrailColor(2, 0.5)},
      {"reverse jet", [](particle& p) { p.reverse = true; }, 1 + 2.2 * 0.5, reverseExhaustColor(0.5)},
      {"ember", [](particle& p) { p.big = true; }, 2.5 + 5 * 0.5, exhaustColor(0.5)},
      {"exhaust", [](particle&) {}, 1 + 2.2 * 0.5, exhaustColor(0.5)},
  };
  // All kinds go into one scene, which also checks that mixed kinds still share a single draw
  // call.
  Scene s;
  for (const Row& r : rows) {
    particle p;
    p.pos = {200, 100};
    p.life = 0.5;
    p.maxLife = 1;
    r.mark(p);
    s.g.parts.push_back(p);
  }
  (void)platform::DotImage();
  const auto calls = s.draw([&](const platform::Image& d) { s.g.drawParticles(d); });
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].Vertices.size(), 4 * rows.size());
  for (size_t i = 0; i < rows.size(); i++) {
    SCOPED_TRACE(rows[i].what);
    // Particle i owns vertices 4i to 4i + 3. The first and third are opposite corners, so their
    // difference is the full side, twice h.
    const platform::Vertex& a = calls[0].Vertices[4 * i];
    const platform::Vertex& c = calls[0].Vertices[4 * i + 2];
    EXPECT_NEAR(c.DstX - a.DstX, 2 * rows[i].h, 1e-4);
    EXPECT_NEAR(c.DstY - a.DstY, 2 * rows[i].h, 1e-4);
    EXPECT_NEAR(a.DstX + rows[i].h, 200, 1e-4);
    EXPECT_EQ(tint(a), rows[i].col);
  }
}

// The flash particles are added before the embers, so the index alone tells which ranges apply.
// The two speed ranges overlap, but the lives don't: a flash is gone by 0.18 s and an ember lasts
// at least 0.4 s.
TEST(EffectBursts, BombBlastFlashesThenThrowsEmbers) {
  Scene s;
  s.g.spawnBombFlash(2, {1000, 800});
  ASSERT_EQ(s.g.parts.size(), 30u + 54u);
  for (size_t i = 0; i < s.g.parts.size(); i++) {
    const particle& p = s.g.parts[i];
    const bool flash = i < 30;
    EXPECT_EQ(p.flash, flash) << i;
    EXPECT_EQ(p.big, !flash) << i;
    const double speed = p.vel.Len();
    EXPECT_GE(speed, flash ? 90 : 30) << i;
    EXPECT_LE(speed, flash ? 390 : 330) << i;
    EXPECT_GE(p.life, flash ? 0.05 : 0.4) << i;
    EXPECT_LE(p.life, flash ? 0.18 : 1.0) << i;
    // Flashes start exactly at the blast; embers start up to 9 px off on each axis.
    EXPECT_LE(std::abs(p.pos.X - 1000), flash ? 0 : 9) << i;
    EXPECT_LE(std::abs(p.pos.Y - 800), flash ? 0 : 9) << i;
  }
}

// The directions are unit vectors, apart from the last, which is zero and stands for a kill
// without a bomb course.
TEST(EffectBursts, BombKillThrowsItsTrailingChunksAlongTheBomb) {
  const sim::Vec2 shipVel{100, 50};
  for (sim::Vec2 dir : {sim::Vec2{0, -1}, sim::Vec2{0.6, 0.8}, sim::Vec2{}}) {
    SCOPED_TRACE(dir.X + 10 * dir.Y);
    Scene s;
    int trailing = 0;
    // The count and the directions are random, so several explosions are tried; the list is
    // emptied before each so that the count covers just one.
    for (int k = 0; k < 8; k++) {
      s.g.debris.clear();
      s.g.spawnExplosion(Color{}, true, {1000, 800}, shipVel, dir);
      int here = 0;
      for (const shard& p : s.g.debris) {
        if (!p.trail) continue;
        here++;
        EXPECT_FALSE(p.shape.empty());
        if (dir.Len() == 0) {
          // No bomb direction: thrown every way, with the ship's whole velocity.
          const double speed = p.vel.Sub(shipVel).Len();
          EXPECT_GE(speed, 180 - 1e-9);
          EXPECT_LE(speed, 620 + 1e-9);
          continue;
        }
        // With a bomb direction the chunks take only a quarter of the ship's velocity, here (25,
        // 12.5). Taking that away leaves the throw itself, whose speed and angle can then be
        // checked.
        const sim::Vec2 w = p.vel.Sub(shipVel.Scale(0.25));
        EXPECT_GE(w.Len(), 180 - 1e-9);
        EXPECT_LE(w.Len(), 620 + 1e-9);
        // The dot product over the length is the cosine, since dir has length 1. Rounding can push
        // it just past 1, where acos would return NaN, hence the clamp.
        const double off = std::acos(std::clamp((w.X * dir.X + w.Y * dir.Y) / w.Len(), -1.0, 1.0));
        EXPECT_LE(off, 0.3 + 1e-9) << "a chunk flew " << off << " rad off the bomb's course";
      }
      EXPECT_GE(here, 2);  // a bomb kill throws 2 or 3
      EXPECT_LE(here, 3);
      trailing += here;
    }
    EXPECT_GE(trailing, 16);
  }
}

// The list starts full of particles that aren't marked own, so each new puff pushes it over the
// cap. The bot is followed, which lets its exhaust through despite the distance and the disabled
// setting, and marks it own so that the cap passes over it.
TEST(EffectEmitters, TheFollowedShipsExhaustOutlivesTheCap) {
  Scene s;
  s.addShip(1, "Ace");
  snapshot::Ship& bot = s.addShip(2, "Bot");
  bot.HullType = "warbird";
  bot.Pos = {3500, 2500};  // far off the view, and other ships' exhaust is off
  bot.Control.Thrust = true;
  s.g.otherExhaust = false;
  s.g.controlledID = 0;  // spectating the bot
  s.g.focusID = 2;
  particle old;
  old.pos = {1000, 800};
  old.life = old.maxLife = 5;
  s.g.parts.assign(kParticleCap, old);
  s.g.emitExhaust();
  // Without the afterburner each nozzle emits two particles per call.
  const size_t emitted = 2 * enginesFor("warbird").size();
  ASSERT_EQ(s.g.parts.size(), kParticleCap);
  size_t fromBot = 0;
  // The bool counts as 0 or 1. The fillers lie far from the bot, so both the mark and the place
  // tell its puffs apart.
  for (const particle& p : s.g.parts) fromBot += p.own && p.pos.Sub(bot.Pos).Len() < 30;
  EXPECT_EQ(fromBot, emitted);
  EXPECT_FALSE(s.g.parts.front().own);  // the oldest of the rest made room
}

TEST(EffectBursts, HitSparksFlyBackAgainstTheBullet) {
  // The first two bullets push their sparks back by 0.12 of their velocity: 5000 to the right
  // gives 600 to the left. The third moves at about 0.71 px/s, below the threshold.
  for (sim::Vec2 vel : {sim::Vec2{5000, 0}, sim::Vec2{0, -3000}, sim::Vec2{0.5, 0.5}}) {
    SCOPED_TRACE(vel.X + vel.Y);
    Scene s;
    s.addShip(1, "Ace");
    sim::Event e = ev(sim::EventHit, {1000, 800});
    e.Vel = vel;
    s.g.reactTo(e);
    ASSERT_EQ(s.g.parts.size(), 7u);
    // A bullet slower than 1 px/s leaves no push at all.
    const sim::Vec2 push = vel.Len() > 1 ? vel.Scale(-0.12) : sim::Vec2{};
    for (const particle& p : s.g.parts) {
      // Without the push, what remains is the spark's own random throw, 40 to 180 px/s in any
      // direction.
      const double speed = p.vel.Sub(push).Len();
      EXPECT_GE(speed, 40 - 1e-9);
      EXPECT_LE(speed, 180 + 1e-9);
      EXPECT_GE(p.life, 0.12);
      EXPECT_LE(p.life, 0.34);
    }
  }
}

}  // namespace
}  // namespace render
