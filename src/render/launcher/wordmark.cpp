/*
 * Draws the launcher's title: the word rendered once into an image, with a pulsing glow behind it
 * and a fading mirror image below. The font option picks a face from a process-wide cache,
 * makeWordmark spaces the letters out with it, and the result stays in lcTitle. Later frames reuse
 * that image, so a changed font or accent colour shows only after lcTitle is made invalid again.
 */
#include "render/launcher/wordmark.h"

#include <cmath>
#include <map>
#include <numbers>

#include "base/utf8.h"
#include "platform/glow.h"
#include "render/game.h"

namespace render {
namespace {

constexpr int kSpacing = 18;
constexpr double kFacePixels = 64;
constexpr float kReflectAlpha = 0.38f;
constexpr float kReflectFraction = 0.7f;

// Faces by table index, filled on first use and kept for the process (frame-loop thread only).
std::map<int, std::optional<platform::Face>>& faceCache() {
  static auto& cache = *new std::map<int, std::optional<platform::Face>>();
  return cache;
}

}  // namespace

launcherFont launcherFontFace(int option) {
  // The second modulo brings negative options into range, so -1 picks the last font.
  const int i = ((option % platform::kGoFontCount) + platform::kGoFontCount) % platform::kGoFontCount;
  const auto f = static_cast<platform::GoFont>(i);
  auto& cache = faceCache();
  auto it = cache.find(i);
  if (it == cache.end()) {
    std::optional<platform::Face> face;
    if (auto parsed = platform::NewFace(platform::GoFontName(f), platform::GoFontData(f), kFacePixels); parsed.ok()) {
      face = std::move(*parsed);
    }
    // A face that failed to parse is stored as an empty optional, so it is not parsed again on
    // each call.
    it = cache.emplace(i, std::move(face)).first;
  }
  return {it->second, platform::GoFontName(f)};
}

platform::Image makeWordmark(std::string_view word, const platform::Face& face, platform::Color c, int spacing) {
  const int ascent = face.Ascent();
  int total = 0;
  platform::ForEachRune(word, [&](char32_t r) { total += spacing + face.Advance(r); });
  // The last letter's trailing gap is dropped and 2 pixels are left on each side: two letters 40
  // wide with spacing 18 total 116, giving 102. An empty word still gets a 4-pixel image.
  const int w = total > spacing ? total - spacing + 4 : total + 4;
  platform::Image img = platform::NewImage(w, ascent + 2);
  int x = 2;
  platform::ForEachRune(word, [&](char32_t r) {
    std::string one;
    base::EncodeRune(&one, r);
    platform::DrawText(img, one, face, x, ascent, c);
    x += spacing + face.Advance(r);
  });
  return img;
}

void Game::drawLauncherTitle(const platform::Image& dst, int x, int top) {
  if (!lcTitle.Valid()) {
    const launcherFont lf = launcherFontFace(lcFont);
    if (lf.face) {
      lcTitle = makeWordmark("VEXAL", *lf.face, lcStyle.accent, kSpacing);
    } else {
      lcTitle = platform::NewImage(65, 16);
      platform::DrawText(lcTitle, "V E X A L", platform::BitmapFace(), 0, 12, lcStyle.accent);
    }
  }
  const int w = lcTitle.Width(), h = lcTitle.Height();
  if (lcStyle.titleGlow > 0) {
    // The sine swings the strength between 0.4 and 1.0 times titleGlow, once per whole unit of
    // lcBeat.
    const double a = (0.3 * std::sin(2 * std::numbers::pi * lcBeat()) + 0.7) * lcStyle.titleGlow;
    platform::DrawGlow(dst, lcStyle.accent, static_cast<float>(x), static_cast<float>(top + h / 2), 0.55 * w, a);
  }
  platform::DrawImageOptions o;
  o.Geo.Translate(x - w / 2, top);
  o.Filtering = platform::Filter::Linear;
  dst.DrawImage(lcTitle, o);
  drawTitleReflection(dst, lcTitle, x - w / 2, top + h, kReflectAlpha, kReflectFraction);
}

// The quad's top edge samples the mark's bottom row and its lower edge samples further up, which
// flips the picture while alpha falls from a to 0. With a height of 60 and frac 0.7, the lowest 42
// rows are mirrored.
void Game::drawTitleReflection(const platform::Image& dst, const platform::Image& mark, int left, int top, float a,
                               float frac) const {
  const platform::Rect s = mark.Bounds();
  const auto sl = static_cast<float>(s.MinX), sr = static_cast<float>(s.MaxX), sb = static_cast<float>(s.MaxY);
  const float h = static_cast<float>(s.H()), l = static_cast<float>(left), t = static_cast<float>(top);
  const float w = sr - sl, fh = frac * h;
  const platform::Vertex v[4] = {
      {l, t, sl, sb, a, a, a, a},
      {l + w, t, sr, sb, a, a, a, a},
      {l + w, t + fh, sr, sb - fh, 0, 0, 0, 0},
      {l, t + fh, sl, sb - fh, 0, 0, 0, 0},
  };
  static constexpr uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  platform::DrawTrianglesOptions o;
  o.Filtering = platform::Filter::Linear;
  dst.DrawTriangles(v, idx, mark, o);
}

}  // namespace render
