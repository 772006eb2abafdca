/*
 * Makes Face handles from font bytes, rasterises their glyphs on demand and hands text to the
 * current renderer. NewFace builds a FaceState that copies of the Face share; GlyphFor fills its
 * glyph map on first use, and Advance and Measure read through it. The built-in bitmap faces are
 * made once and kept in a process-wide table. Nothing here locks the table, the id counter or the
 * glyph maps, so calls belong on one thread.
 */
#include "platform/text.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

#include "base/embed.h"
#include "base/format.h"
#include "platform/renderer.h"

VEXAL_EMBEDDED(vexal_font_7x13)
VEXAL_EMBEDDED(vexal_font_6x13)
VEXAL_EMBEDDED(vexal_font_go_bold)
VEXAL_EMBEDDED(vexal_font_go_regular)
VEXAL_EMBEDDED(vexal_font_go_medium)
VEXAL_EMBEDDED(vexal_font_go_italic)
VEXAL_EMBEDDED(vexal_font_go_bold_italic)
VEXAL_EMBEDDED(vexal_font_go_smallcaps)
VEXAL_EMBEDDED(vexal_font_go_mono)
VEXAL_EMBEDDED(vexal_font_go_mono_bold)

namespace platform {

// Held through shared_ptr and not to be copied, as each copy's destructor would close the same
// FT_Face.
struct FaceState {
  int id = 0;
  std::string name;
  std::string bytes;  // FreeType reads from these for the face's lifetime
  FT_Face face = nullptr;
  int ascent = 0, descent = 0, line_height = 0;
  std::map<char32_t, Glyph> glyphs;
  // The body runs before the members are destroyed, so bytes still exists while FreeType closes
  // the face.
  ~FaceState() {
    if (face) FT_Done_Face(face);
  }
};

namespace {

// One FreeType library for the process, kept to its end (faces may live in static tables).
FT_Library Library() {
  // Started on first use. A failed start is remembered as null and not retried, and NewFace then
  // reports it each time.
  static FT_Library lib = [] {
    FT_Library l = nullptr;
    if (FT_Init_FreeType(&l) != 0) l = nullptr;
    return l;
  }();
  return lib;
}

int Round26_6(FT_Pos v) { return static_cast<int>((v + 32) >> 6); }

Glyph Rasterise(FT_Face f, char32_t cp) {
  Glyph g;
  // Gives 0 for a code point the font lacks, and glyph 0 is the font's default glyph. It is also
  // the second try when loading the chosen glyph fails; if both fail the result is blank with no
  // advance.
  FT_UInt index = FT_Get_Char_Index(f, cp);
  if (FT_Load_Glyph(f, index, FT_LOAD_RENDER) != 0 &&
      FT_Load_Glyph(f, 0, FT_LOAD_RENDER) != 0) {
    return g;
  }
  FT_GlyphSlot s = f->glyph;
  g.Advance = Round26_6(s->advance.x);
  const FT_Bitmap& bm = s->bitmap;
  g.W = static_cast<int>(bm.width);
  g.H = static_cast<int>(bm.rows);
  g.Left = s->bitmap_left;
  g.Top = s->bitmap_top;
  // The slot's bitmap is overwritten by the next load, so its pixels are copied, into rows of
  // exactly W bytes.
  g.Coverage.assign(static_cast<size_t>(g.W) * g.H, 0);
  for (int y = 0; y < g.H; y++) {
    // Rows are pitch bytes apart, which can be more than the width because of padding.
    const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
    for (int x = 0; x < g.W; x++) {
      uint8_t v = 0;
      if (bm.pixel_mode == FT_PIXEL_MODE_MONO) {
        // One bit per pixel, highest bit first: x = 10 reads byte 1 with mask 0x20. Bits widen to
        // 0 or 255 so both modes yield the same kind of coverage.
        v = (row[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        v = row[x];
      }
      g.Coverage[static_cast<size_t>(y) * g.W + x] = v;
    }
  }
  return g;
}

// The name alone is the key: bytes and size matter only on the first call for that name.
const Face& EmbeddedFace(std::string_view name, std::string_view bytes, double size) {
  // Built-in faces that fail to parse would be a broken build; an empty face still draws nothing
  // rather than crashing.
  static auto& faces = *new std::map<std::string, Face, std::less<>>();
  auto it = faces.find(name);
  if (it == faces.end()) {
    auto f = NewFace(name, bytes, size);
    it = faces.emplace(std::string(name), f.ok() ? *f : Face()).first;
  }
  return it->second;
}

const Glyph& EmptyGlyph() {
  static const Glyph& g = *new Glyph();
  return g;
}

}  // namespace

base::Result<Face> NewFace(std::string_view name, std::string_view bytes, double pixel_size) {
  // Starts at 1 because ID() returns 0 for an empty Face. Failed calls use up no number.
  static int next_id = 1;
  FT_Library lib = Library();
  if (!lib) return base::Error("font: FreeType did not start");
  if (bytes.empty()) return base::Error(base::Sprintf("font %s: no data", name));
  // Checked for bitmap fonts too, although they ignore the size. NaN needs isfinite, since it
  // would pass both comparisons.
  if (!std::isfinite(pixel_size) || pixel_size < 1 || pixel_size > 1024) {
    return base::Error(base::Sprintf("font %s: size out of range", name));
  }
  auto st = std::make_shared<FaceState>();
  st->name = std::string(name);
  // Copied before the face is opened, because FreeType keeps the pointer it is given.
  st->bytes = std::string(bytes);
  if (FT_New_Memory_Face(lib, reinterpret_cast<const FT_Byte*>(st->bytes.data()),
                         static_cast<FT_Long>(st->bytes.size()), 0, &st->face) != 0) {
    // Keeps the destructor from closing a face that was never opened. The later error returns
    // leave it set, so dropping st closes it.
    st->face = nullptr;
    return base::Error(base::Sprintf("font %s: not a font FreeType can read", name));
  }
  FT_Face f = st->face;
  // A bitmap font takes its first stored size. A scalable one is set in 1/64 points at 72 dpi,
  // where a point equals a pixel: 13 becomes 832.
  if (!FT_IS_SCALABLE(f)) {
    if (f->num_fixed_sizes < 1 || FT_Select_Size(f, 0) != 0) {
      return base::Error(base::Sprintf("font %s: bitmap font without a size", name));
    }
  } else if (FT_Set_Char_Size(f, 0, static_cast<FT_F26Dot6>(std::lround(pixel_size * 64)), 72, 72) != 0) {
    return base::Error(base::Sprintf("font %s: cannot set the size", name));
  }
  st->ascent = Round26_6(f->size->metrics.ascender);
  // FreeType gives the descender as negative below the baseline; Descent() is positive.
  st->descent = Round26_6(-f->size->metrics.descender);
  st->line_height = Round26_6(f->size->metrics.height);
  if (st->line_height <= 0) st->line_height = st->ascent + st->descent;
  st->id = next_id++;
  Face face;
  face.state_ = st;
  return face;
}

int Face::Ascent() const { return state_ ? state_->ascent : 0; }
int Face::Descent() const { return state_ ? state_->descent : 0; }
int Face::LineHeight() const { return state_ ? state_->line_height : 0; }
int Face::ID() const { return state_ ? state_->id : 0; }
std::string_view Face::Name() const { return state_ ? std::string_view(state_->name) : std::string_view(); }

const Glyph& Face::GlyphFor(char32_t cp) const {
  if (!state_) return EmptyGlyph();
  auto it = state_->glyphs.find(cp);
  // Map nodes stay put as others are added, so returned references hold for as long as some Face
  // shares this state.
  if (it == state_->glyphs.end()) it = state_->glyphs.emplace(cp, Rasterise(state_->face, cp)).first;
  return it->second;
}

// Adds plain advances without kerning. A newline is counted like any other character, so measure
// multi-line text line by line.
int Face::Measure(std::string_view text) const {
  int w = 0;
  ForEachRune(text, [&](char32_t r) { w += Advance(r); });
  return w;
}

const Face& BitmapFace() { return EmbeddedFace("7x13", vexal_font_7x13_bytes(), 13); }
const Face& DebugFace() { return EmbeddedFace("6x13", vexal_font_6x13_bytes(), 13); }

std::string_view GoFontData(GoFont f) {
  switch (f) {
    case GoFont::Bold: return vexal_font_go_bold_bytes();
    case GoFont::Regular: return vexal_font_go_regular_bytes();
    case GoFont::Medium: return vexal_font_go_medium_bytes();
    case GoFont::Italic: return vexal_font_go_italic_bytes();
    case GoFont::BoldItalic: return vexal_font_go_bold_italic_bytes();
    case GoFont::SmallCaps: return vexal_font_go_smallcaps_bytes();
    case GoFont::Mono: return vexal_font_go_mono_bytes();
    case GoFont::MonoBold: return vexal_font_go_mono_bold_bytes();
  }
  // A value outside the enum gives empty data, which NewFace refuses as "no data".
  return {};
}

std::string_view GoFontName(GoFont f) {
  // Indexed by enum value, so the order must follow GoFont.
  static constexpr std::string_view names[kGoFontCount] = {"Bold",        "Regular",    "Medium", "Italic",
                                                            "Bold Italic", "Small Caps", "Mono",   "Mono Bold"};
  int i = static_cast<int>(f);
  return i >= 0 && i < kGoFontCount ? names[i] : std::string_view();
}

void DrawText(const Image& dst, std::string_view text, const Face& face, int x, int y, Color c) {
  if (!dst.Valid() || !face.Valid() || text.empty()) return;
  // Without a current renderer the text is silently dropped.
  if (Renderer* r = CurrentRenderer()) r->DrawText(dst, text, face, x, y, c);
}

void DebugPrintAt(const Image& dst, std::string_view text, int x, int y) {
  const Face& f = DebugFace();
  // DrawText wants the baseline, so the ascent is added to the top edge: y = 20 with ascent 11
  // draws at 31.
  DrawText(dst, text, f, x, y + f.Ascent(), Color{255, 255, 255, 255});
}

}  // namespace platform
