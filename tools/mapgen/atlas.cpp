/*
 * Paints the default map's tile atlas pixel by pixel, with no input but the tile codes. PaintAtlas
 * creates the image and hands one code at a time to plate, marking or disc, or fills the two safe
 * floors itself; each of these writes through put, which turns a code into a cell position.
 * Colours start in hsv, and shade offsets them without limits, so put does the clamping. The
 * speckle comes from arithmetic and a fixed hash, not from a random source, so repeated runs paint
 * the same pixels.
 */
#include "atlas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mapgen {

namespace {

// Tied to the image width in PaintAtlas: 19 cells of 16 px make 304. Changing one without the
// other moves cells to wrong places.
constexpr int kCols = 19;

// Packs the three values into one word and mixes it with the SplitMix64 finalizer, so neighbouring
// blocks of a tile get unrelated results.
uint32_t hash(uint32_t a, uint32_t b, uint32_t c) {
  uint64_t z = (static_cast<uint64_t>(a) << 42) ^ (static_cast<uint64_t>(b) << 21) ^ c;
  z += 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return static_cast<uint32_t>(z ^ (z >> 31));
}

struct RGB {
  int r, g, b;
};

// h is in degrees and may exceed a full turn: code 190 passes 190 * 23 = 4370, which wraps to 50.
// Dividing by 60 then leaves the sector, 0 to 5, in the integer part. Callers pass no negative
// hue.
RGB hsv(double h, double s, double v) {
  h = std::fmod(h, 360.0) / 60.0;
  const double c = v * s, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = v - c;
  double r = 0, g = 0, b = 0;
  switch (static_cast<int>(h)) {
    case 0: r = c, g = x; break;
    case 1: r = x, g = c; break;
    case 2: g = c, b = x; break;
    case 3: g = x, b = c; break;
    case 4: r = x, b = c; break;
    default: r = c, b = x; break;
  }
  return {static_cast<int>((r + m) * 255), static_cast<int>((g + m) * 255), static_cast<int>((b + m) * 255)};
}

// Codes start at 1 while cells start at 0, row by row. Code 171 is cell 170, so column 18, row 8,
// with its corner at pixel (288, 128). The pixel is replaced, not blended.
void put(maps::Image& img, int code, int x, int y, RGB c, int a) {
  const int cell = code - 1;
  uint8_t* p = img.At((cell % kCols) * 16 + x, (cell / kCols) * 16 + y);
  p[0] = static_cast<uint8_t>(std::clamp(c.r, 0, 255));
  p[1] = static_cast<uint8_t>(std::clamp(c.g, 0, 255));
  p[2] = static_cast<uint8_t>(std::clamp(c.b, 0, 255));
  p[3] = static_cast<uint8_t>(std::clamp(a, 0, 255));
}

RGB shade(RGB c, int d) { return {c.r + d, c.g + d, c.b + d}; }

// A wall plate: bevelled edges, speckle, and a shape mark (0 plain, 1 rivets, 2 cross brace,
// 3 grille, 4 panel seam, 5 hazard stripe).
void plate(maps::Image& img, int code, RGB base, int shape) {
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      // A fine speckle of -2 to 2 plus a 4 px checker that adds 3. The bevels below add up where
      // they meet: corner (15, 0) gets 40 - 45 = -5.
      int d = ((x * 7 + y * 3) % 5) - 2 + ((x / 4 + y / 4) % 2) * 3;
      if (x == 0 || y == 0) d += 40;
      if (x == 15 || y == 15) d -= 45;
      bool mark = false;
      switch (shape) {
        case 1: mark = (x == 3 || x == 12) && (y == 3 || y == 12); break;
        case 2: mark = x == y || x == 15 - y; break;
        case 3: mark = x > 2 && x < 13 && y > 2 && y < 13 && y % 3 == 0; break;
        case 4: mark = x == 7 || y == 7; break;
        case 5: mark = ((x + y) / 4) % 2 == 0 && x > 1 && x < 14 && y > 1 && y < 14; break;
        default: break;
      }
      RGB c = shade(base, d);
      // Hazard stripes take a fixed yellow and ignore the speckle; other marks darken the pixel by
      // 35 and so keep it.
      if (mark) c = shape == 5 ? RGB{230, 190, 40} : shade(base, d - 35);
      put(img, code, x, y, c, 255);
    }
  }
}

// A floor marking on a pure black ground, which loading keys to transparent.
void marking(maps::Image& img, int code, RGB c, int pattern) {
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      bool on = false;
      switch (pattern % 4) {
        case 0: on = (x + y + pattern) % 8 < 2; break;           // diagonal stripes
        case 1: on = x == 1 || y == 1 || x == 14 || y == 14; break;  // pad border
        case 2: on = (x - 7.5) * (x - 7.5) + (y - 7.5) * (y - 7.5) < 9; break;  // dot
        default: on = (x % 5 == 2) && (y % 5 == 2); break;      // grid studs
      }
      if (on) {
        // Patterns 0 to 11 give alpha 120 to 208, so codes that share a shape still differ in
        // strength as well as hue.
        put(img, code, x, y, c, 120 + pattern * 8);
      } else {
        put(img, code, x, y, {0, 0, 0}, 255);
      }
    }
  }
}

void disc(maps::Image& img, int code, RGB c, double r, int alpha, bool ring) {
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) {
      const double d = std::hypot(x - 7.5, y - 7.5);
      if (ring ? std::fabs(d - r) < 1.2 : d < r) {
        // A filled disc fades outwards. With alpha 255 and r 7 the innermost pixels come to about
        // 272, which put clamps to 255, and the rim to about 72.
        const int a = ring ? alpha : static_cast<int>(alpha * (1 - d / (r + 1)) + 40);
        // The remainder is cast to int before 10 is subtracted; in unsigned arithmetic a small one
        // would wrap. The offset, -10 to 10, is shared by blocks of 3 x 3 px.
        put(img, code, x, y, shade(c, static_cast<int>(hash(code, x / 3, y / 3) % 21) - 10), a);
      }
    }
  }
}

}  // namespace

maps::Image PaintAtlas() {
  maps::Image img = maps::Image::New(304, 288);
  // Classic codes: walls 1-160 and 162-169 in bands of hue, decor faint, 171 the safe floor.
  for (int code = 1; code <= 190; code++) {
    const bool solid = (code <= 160) || (code >= 162 && code <= 169);
    if (solid) {
      // Integer division makes the hue bands: code 45 gets hue 200 + 2 * 17 = 234, saturation
      // 0.30, value 0.45 and shape 3.
      plate(img, code, hsv(200 + (code / 20) * 17, 0.25 + (code % 4) * 0.05, 0.45 + (code % 5) * 0.04), code % 6);
    } else if (code == 171) {
      for (int y = 0; y < 16; y++) {
        for (int x = 0; x < 16; x++) put(img, code, x, y, {40, 200, 90}, x % 4 == 0 || y % 4 == 0 ? 90 : 40);
      }
    } else {
      disc(img, code, hsv(code * 23, 0.4, 0.8), 3 + code % 4, 90, code % 2 == 0);
    }
  }
  disc(img, 216, {120, 105, 90}, 7, 255, false);  // asteroid
  disc(img, 217, {110, 100, 92}, 7.5, 255, false);
  disc(img, 218, {130, 112, 96}, 6, 255, false);
  plate(img, 219, {150, 150, 160}, 3);              // station
  disc(img, 220, {140, 90, 255}, 6, 220, true);     // wormhole
  disc(img, 221, {250, 200, 60}, 7, 120, false);    // hill
  disc(img, 250, {90, 220, 255}, 5, 200, true);     // spawn
  disc(img, kBeaconCode, {255, 210, 120}, 3, 255, false);
  for (int i = 0; i < kSolidCodes; i++) {
    // Six consecutive codes share a hue, an order assignWalls relies on when it steps through its
    // palette in sixes. Here i = 13 is code 269, hue 70 with rivets.
    const int hue = i / 6, shape = i % 6;
    plate(img, kFirstSolidCode + i, hsv(hue * 30 + 10, 0.45, 0.55), shape);
  }
  for (int i = 0; i < kDecorCodes; i++) marking(img, kFirstDecorCode + i, hsv(170 + i * 15, 0.6, 0.9), i);
  for (int y = 0; y < 16; y++) {
    for (int x = 0; x < 16; x++) put(img, kSafeCode, x, y, {50, 220, 110}, (x + y) % 6 == 0 ? 110 : 50);
  }
  return img;
}

}  // namespace mapgen
