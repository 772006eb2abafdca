// Fonts and text: the 7x13 bitmap face of the interface, the 6x13 face of the debug-text overlay,
// and the eight embedded TrueType faces at any size. Glyphs are rasterised by FreeType once and
// kept by the face.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "platform/image.h"

namespace platform {

// One rasterised glyph: coverage bytes (0..255), w x h, placed with its top-left at
// (pen x + Left, baseline y - Top); the pen then moves Advance pixels.
struct Glyph {
  int W = 0, H = 0;
  int Left = 0, Top = 0;
  int Advance = 0;
  std::vector<uint8_t> Coverage;
};

struct FaceState;

class Face {
 public:
  Face() = default;
  bool Valid() const { return state_ != nullptr; }
  // Pixels above and below the baseline, and the distance between baselines.
  int Ascent() const;
  int Descent() const;
  int LineHeight() const;
  // The glyph of a code point (the face's default glyph when it has none).
  const Glyph& GlyphFor(char32_t cp) const;
  int Advance(char32_t cp) const { return GlyphFor(cp).Advance; }
  // Sum of advances of the UTF-8 text (invalid bytes count as U+FFFD).
  int Measure(std::string_view text) const;
  int ID() const;
  std::string_view Name() const;

 private:
  friend base::Result<Face> NewFace(std::string_view name, std::string_view bytes, double pixel_size);
  std::shared_ptr<FaceState> state_;
};

// Parses a font file held in memory (TrueType, or a gzipped PCF bitmap font) at pixel_size
// pixels per em; a bitmap font ignores the size. The bytes are copied.
base::Result<Face> NewFace(std::string_view name, std::string_view bytes, double pixel_size);

// The interface face: misc-fixed 7x13, 7 pixels per character, ascent 11, descent 2.
const Face& BitmapFace();
// The debug-text overlay face: misc-fixed 6x13.
const Face& DebugFace();

// The eight TrueType faces, in this order.
enum class GoFont { Bold, Regular, Medium, Italic, BoldItalic, SmallCaps, Mono, MonoBold };
constexpr int kGoFontCount = 8;
// The embedded file of a face and its style name ("Bold", "Regular", ..., "Mono Bold").
std::string_view GoFontData(GoFont f);
std::string_view GoFontName(GoFont f);

// Text with the left end of its baseline at (x, y), in colour c (premultiplied). A newline starts
// a new line one line height lower.
void DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color c);
// The debug-text overlay: white 6x13 text placed by its top-left corner.
void DebugPrintAt(const Image& dst, std::string_view text, int x, int y);

// Calls fn(code point) for each character of UTF-8 text.
template <class Fn>
void ForEachRune(std::string_view text, Fn fn);

}  // namespace platform

#include "base/utf8.h"

template <class Fn>
void platform::ForEachRune(std::string_view text, Fn fn) {
  while (!text.empty()) {
    auto [r, size] = base::DecodeRune(text);
    fn(static_cast<char32_t>(r));
    text.remove_prefix(size > 0 ? static_cast<size_t>(size) : 1);
  }
}
