#include "render/projectile_sprites.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/gl_renderer.h"
#include "platform/gl_test_util.h"
#include "platform/vector.h"

namespace render {
namespace {

using S = ProjectileSprites;
constexpr platform::Color kRed{255, 55, 45, 255};

struct Case {
  S::Shape shape;
  float size, x, y;
  std::function<void(const platform::Image&, float, float)> direct;
};

// Each stamp beside the vector shape it stands for, drawn at the same place: they differ by no
// more than a sixteenth of a pixel's shift can make.
void expectStampsMatch(S& sprites) {
  const Case cases[] = {
      {S::Cross, 2.6f, 10, 10,
       [](const platform::Image& d, float x, float y) {
         platform::StrokeLine(d, x - 2.6f, y, x + 2.6f, y, 1.8f, kRed, true);
         platform::StrokeLine(d, x, y - 2.6f, x, y + 2.6f, 1.8f, kRed, true);
       }},
      {S::Cross, 3.35f, 10.43f, 9.81f,
       [](const platform::Image& d, float x, float y) {
         platform::StrokeLine(d, x - 3.35f, y, x + 3.35f, y, 1.8f, kRed, true);
         platform::StrokeLine(d, x, y - 3.35f, x, y + 3.35f, 1.8f, kRed, true);
       }},
      {S::Dot, 2.1f, 10.06f, 10.5f, [](const platform::Image& d, float x, float y) { platform::FillCircle(d, x, y, 2.1f, kRed, true); }},
      {S::Dot, 3.0f, 9.99f, 11.2f, [](const platform::Image& d, float x, float y) { platform::FillCircle(d, x, y, 3.0f, kRed, true); }},
      {S::TrailDot, 0, 10.3f, 9.7f, [](const platform::Image& d, float x, float y) { platform::FillCircle(d, x, y, 1.3f, kRed, true); }},
  };
  for (const Case& c : cases) {
    platform::Image stamped = platform::NewImage(24, 24), drawn = platform::NewImage(24, 24);
    sprites.Stamp(stamped, c.shape, c.size, c.x, c.y, kRed);
    c.direct(drawn, c.x, c.y);
    auto a = stamped.ReadPixels();
    auto b = drawn.ReadPixels();
    ASSERT_TRUE(a.ok() && b.ok());
    int worst = 0, ink = 0;
    // Compared premultiplied: the colour of a nearly clear pixel says little.
    auto pm = [](const platform::Raster& r, size_t i) { return i % 4 == 3 ? r.Pix[i] : r.Pix[i] * r.Pix[i / 4 * 4 + 3] / 255; };
    for (size_t i = 0; i < a->Pix.size(); i++) {
      worst = std::max(worst, std::abs(pm(*a, i) - pm(*b, i)));
      if (i % 4 == 3) ink += a->Pix[i];
    }
    EXPECT_GT(ink, 255 * 4) << "shape " << c.shape << " at " << c.x << ", " << c.y << " stamped nothing";
    EXPECT_LE(worst, 40) << "shape " << c.shape << " at " << c.x << ", " << c.y;
  }
}

TEST(ProjectileSprites, StampsMatchTheShapesTheyStandForUnderEachRenderer) {
  REQUIRE_GL();
  S sprites;
  expectStampsMatch(sprites);
  // A renderer made after the sheet was drawn starts with none of its textures.
  auto second = platform::GLRenderer::New();
  ASSERT_TRUE(second.ok());
  platform::ScopedRenderer scope(second->get());
  expectStampsMatch(sprites);
}

}  // namespace
}  // namespace render
