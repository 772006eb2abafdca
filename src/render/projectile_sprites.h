// The small shapes of plain projectiles (the cross of a fresh bullet, the dot of a bounced one,
// the dots of a trail) drawn once into one sheet of white coverage masks, at sizes and sub-pixel
// offsets a fraction of a pixel apart, and stamped from there as tinted quads: a screen of
// thousands of projectiles costs one batch of two triangles each instead of the dozens of edge
// triangles of their anti-aliased outlines.
#pragma once

#include <cstdint>

#include "platform/color.h"
#include "platform/image.h"

namespace platform {
class Renderer;
}

namespace render {

struct ProjectileSprites {
  enum Shape {
    Cross,     // two strokes 1.8 wide, each 2 x size long, crossing at the centre
    Dot,       // a filled circle of radius size
    TrailDot,  // a filled circle of radius 1.3 (size is ignored)
  };
  // Size ranges the sheet covers; sizes outside are drawn at the nearest end.
  static constexpr float kCrossMin = 2.6f, kCrossMax = 3.6f;
  static constexpr float kDotMin = 2.1f, kDotMax = 3.0f;

  // Draws shape centred at (x, y) onto dst as the vector shape drawn with colour c (counted as
  // premultiplied, as the vector shapes count it) would look, to within a sixteenth of a pixel.
  void Stamp(const platform::Image& dst, Shape shape, float size, float x, float y, platform::Color c);

 private:
  void build();
  bool stale() const;
  platform::Image sheet;
  // The renderer the sheet was drawn by and the generation of its texture then: a new renderer,
  // even one at the old address, makes a blank texture, and the sheet is drawn again.
  const platform::Renderer* builtFor = nullptr;
  uint64_t builtGen = 0;
};

}  // namespace render
