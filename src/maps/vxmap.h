// The VXMAP file: one record stream holding a vxmapFile record. Field names and types are the
// format: any program writing these names can be read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "maps/tile.h"
#include "recordstream/type.h"

namespace maps {

struct vxmapFile {
  int64_t Version = 0;
  std::string Name;
  double TileSize = 0;  // 0 or less means 40
  std::vector<Placement> Cells;
  std::vector<uint8_t> AtlasPNG;  // 16-pixel cells; may be empty
  ExtTable Ext;                   // kinds of atlas codes; may be empty
  TileType MaxCode = 0;           // highest code the atlas defines
};

VEXAL_WIRE_RECORD(TilePos, "maps.TilePos", {"X", &TilePos::X}, {"Y", &TilePos::Y})
VEXAL_WIRE_RECORD(Placement, "maps.Placement", {"Anchor", &Placement::Anchor}, {"Code", &Placement::Code})
VEXAL_WIRE_RECORD(ExtTile, "maps.ExtTile", {"Kind", &ExtTile::Kind}, {"Name", &ExtTile::Name})

inline const recordstream::Type& extTableType() {
  static const recordstream::Type& t =
      *new recordstream::Type(recordstream::Named<ExtTable>("map[maps.TileType]maps.ExtTile"));
  return t;
}

VEXAL_WIRE_RECORD(vxmapFile, "maps.vxmapFile", {"Version", &vxmapFile::Version},
                  {"Name", &vxmapFile::Name}, {"TileSize", &vxmapFile::TileSize},
                  {"Cells", &vxmapFile::Cells}, {"AtlasPNG", &vxmapFile::AtlasPNG},
                  {"Ext", &vxmapFile::Ext, &extTableType}, {"MaxCode", &vxmapFile::MaxCode})

}  // namespace maps
