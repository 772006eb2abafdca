#include "maps/vxmap.h"

#include "maps/compile.h"
#include "maps/readers.h"
#include "recordstream/reader.h"

namespace maps {

base::Result<Parsed> ParseVXMAP(std::string_view data) {
  vxmapFile f;
  base::Status st = recordstream::DecodeInto(data, f);
  if (!st.ok()) return st.error();
  Parsed out;
  out.Name = std::move(f.Name);
  out.Placements = std::move(f.Cells);
  out.TileSize = f.TileSize > 0 ? f.TileSize : 40;
  if (!f.AtlasPNG.empty()) {
    const std::string_view png(reinterpret_cast<const char*>(f.AtlasPNG.data()), f.AtlasPNG.size());
    out.palette = PaletteFromPNG(png, f.Ext, f.MaxCode);
  }
  // An atlas that does not decode still leaves the map its table of kinds: dropping it would
  // turn walls drawn with atlas codes into open space while the load reports success.
  if (!out.palette && !f.Ext.empty()) {
    Palette p;
    p.MaxCode = f.MaxCode;
    p.Ext = std::move(f.Ext);
    out.palette = std::move(p);
  }
  return out;
}

base::Result<Map> LoadVXMAP(std::string_view data) {
  auto parsed = ParseVXMAP(data);
  if (!parsed.ok()) return parsed.error();
  const Palette* pal = parsed->palette ? &*parsed->palette : nullptr;
  return CompileWithPalette(std::move(parsed->Name), parsed->Placements, pal, parsed->TileSize);
}

}  // namespace maps
