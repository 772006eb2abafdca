/*
 * Turns the finished boards into the contents of the built-in map files. For the two tile maps a
 * Codes array runs parallel to the board's cells: walls get codes from assignWalls, other kinds
 * get fixed or cycling ones, and useEvery then brings unused codes of a family into play. The
 * non-zero codes are encoded, as a record with the atlas for the default map and as packed words
 * for the small one. Generate collects these with the ASCII map in memory and stops at the first
 * error.
 */
#include "mapgen.h"

#include <algorithm>
#include <map>
#include <set>

#include "atlas.h"
#include "base/format.h"
#include "maps/readers.h"
#include "maps/vxmap.h"
#include "recordstream/writer.h"

namespace mapgen {

namespace {

using Codes = std::vector<uint16_t>;  // per board cell, 0 for none

// Wall codes by structure and shape: each 4-connected wall piece takes a material, and a cell's
// number of wall neighbours picks a variant, so that edges and ends look different from middles.
void assignWalls(const Board& b, Codes& codes, const std::vector<uint16_t>& palette) {
  // -1 marks cells outside any piece. Walls that already have a code are left out, so they keep it
  // and can split a structure into several pieces.
  std::vector<int> piece(b.cells.size(), -1);
  int pieces = 0;
  std::vector<int> stack;
  for (int start = 0; start < b.W * b.H; start++) {
    if (b.cells[start] != kWall || piece[start] >= 0 || codes[start] != 0) continue;
    piece[start] = pieces;
    stack.assign(1, start);
    while (!stack.empty()) {
      const int i = stack.back();
      stack.pop_back();
      const int x = i % b.W, y = i / b.W;
      for (auto [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 1}, std::pair{x, y + 1}}) {
        if (!b.in(nx, ny)) continue;
        const int j = ny * b.W + nx;
        if (b.cells[j] == kWall && piece[j] < 0 && codes[j] == 0) {
          // Marked when pushed, not when popped, so a cell enters the stack only once.
          piece[j] = pieces;
          stack.push_back(j);
        }
      }
    }
    pieces++;
  }
  const int n = static_cast<int>(palette.size());
  for (int i = 0; i < b.W * b.H; i++) {
    if (piece[i] < 0) continue;
    const int x = i % b.W, y = i / b.W;
    int around = 0;
    for (auto [nx, ny] : {std::pair{x - 1, y}, std::pair{x + 1, y}, std::pair{x, y - 1}, std::pair{x, y + 1}}) {
      // Counts walls that already have a code as well, and cells off the board, which at() reports
      // as walls.
      around += b.at(nx, ny) == kWall;
    }
    // Pieces step through the palette six codes at a time, and the variant, 0 to 5, picks within
    // the six. With the 72 solid codes piece 13 starts at 78 % 72 = 6; an inner cell with x + y
    // odd adds 5 and gets palette[11], code 267.
    const int material = (piece[i] * 6) % n;
    const int variant = around == 4 ? 4 + (x + y) % 2 : around;
    codes[i] = palette[(material + variant) % n];
  }
}

// Makes sure every code of the family appears: an unused one takes over the first cell whose
// code appears more than once.
void useEvery(const Board& b, Codes& codes, char kind, const std::vector<uint16_t>& family) {
  std::map<uint16_t, int> count;
  for (size_t i = 0; i < codes.size(); i++) {
    if (b.cells[i] == kind) count[codes[i]]++;
  }
  for (uint16_t want : family) {
    if (count[want] > 0) continue;
    for (size_t i = 0; i < codes.size(); i++) {
      // The donor must appear more than once, so that filling one gap does not open another, and
      // must belong to the family, which protects code 1 in the default map. Without a donor the
      // wanted code stays unused and no error is raised.
      if (b.cells[i] == kind && count[codes[i]] > 1 &&
          std::find(family.begin(), family.end(), codes[i]) != family.end()) {
        count[codes[i]]--;
        codes[i] = want;
        count[want]++;
        break;
      }
    }
  }
}

std::vector<uint16_t> range(int first, int n) {
  std::vector<uint16_t> out;
  for (int i = 0; i < n; i++) out.push_back(static_cast<uint16_t>(first + i));
  return out;
}

std::string str(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// What the default map must compile to.
base::Status checkDefault(const std::string& bytes) {
  // Loads the encoded bytes back, so the check covers encoding and compiling as well as the
  // layout.
  auto m = maps::LoadVXMAP(bytes);
  if (!m.ok()) return m.error();
  // The expected grid is one tile larger than the 204 x 303 board on each side, so its origin is
  // (-25, -1) while the first cell is written at (-24, 0). A deliberate change to the layout needs
  // these numbers updated too.
  if (m->Cols != 206 || m->Rows != 305 || m->OriginX != -25 || m->OriginY != -1 ||
      m->Obstacles.size() != 575 || m->Asteroids.size() != 35 || m->SafeZones.size() != 5 ||
      m->Spawns.size() != 25) {
    return base::Error(base::Sprintf("default map compiles to %d x %d tiles at (%d, %d), %d walls, "
                                     "%d asteroids, %d safe rectangles, %d spawns",
                                     m->Cols, m->Rows, m->OriginX, m->OriginY, m->Obstacles.size(),
                                     m->Asteroids.size(), m->SafeZones.size(), m->Spawns.size()));
  }
  return base::Ok();
}

}  // namespace

base::Result<std::string> DefaultVXMAP() {
  auto board = DefaultBoard();
  if (!board.ok()) return board.error();
  const Board& b = *board;
  Codes codes(b.cells.size(), 0);
  // Code 1: the frame, then the first other wall cells until there are 2,050.
  int code1 = 0;
  // Must run before assignWalls, which skips cells that have a code. The two-cell frame takes
  // 2,012 cells, so the loop after it adds 38 more in row order. The total has to match
  // kCode1Cells, from which DefaultBoard works out its number of floor markings.
  for (int y = 0; y < b.H; y++) {
    for (int x = 0; x < b.W; x++) {
      if (x < 2 || y < 2 || x >= b.W - 2 || y >= b.H - 2) {
        codes[static_cast<size_t>(y) * b.W + x] = 1;
        code1++;
      }
    }
  }
  for (size_t i = 0; i < codes.size() && code1 < 2050; i++) {
    if (b.cells[i] == kWall && codes[i] == 0) {
      codes[i] = 1;
      code1++;
    }
  }
  const std::vector<uint16_t> solid = range(kFirstSolidCode, kSolidCodes);
  const std::vector<uint16_t> decor = range(kFirstDecorCode, kDecorCodes);
  assignWalls(b, codes, solid);
  for (size_t i = 0; i < codes.size(); i++) {
    const int x = static_cast<int>(i) % b.W, y = static_cast<int>(i) / b.W;
    switch (b.cells[i]) {
      case kSafe: codes[i] = 171; break;
      case kRock: codes[i] = 216; break;
      case kBeacon: codes[i] = kBeaconCode; break;
      // The code follows from the position, so neighbours differ: (14, 40) gives 242 % 12 = 2,
      // code 330.
      case kDecor: codes[i] = decor[static_cast<size_t>((x * 3 + y * 5) % kDecorCodes)]; break;
      default: break;
    }
  }
  // Keep code 1 out of the fix-up: its count is part of the design.
  useEvery(b, codes, kWall, solid);
  useEvery(b, codes, kDecor, decor);

  maps::vxmapFile f;
  f.Version = 1;
  f.Name = kTitle;
  f.TileSize = 20.480000000000004;
  for (int y = 0; y < b.H; y++) {
    for (int x = 0; x < b.W; x++) {
      const uint16_t c = codes[static_cast<size_t>(y) * b.W + x];
      // Shifts the board 24 tiles to the left; checkDefault expects the origin that follows from
      // this.
      if (c != 0) f.Cells.push_back({{x - 24, y}, c});
    }
  }
  const std::string png = maps::EncodePNG(PaintAtlas());
  if (png.empty()) return base::Error("default map: atlas does not encode");
  f.AtlasPNG.assign(png.begin(), png.end());
  // Kinds are recorded for codes 256 to 340 only; the lower codes used above, 1, 171, 216 and 254,
  // get no entry.
  for (uint16_t c : solid) f.Ext[c] = {maps::KindSolid, ""};
  for (uint16_t c : decor) f.Ext[c] = {maps::KindDecor, ""};
  f.Ext[kSafeCode] = {maps::KindSafe, ""};
  f.MaxCode = kSafeCode;
  auto bytes = recordstream::Encode(f);
  if (!bytes.ok()) return bytes.error();
  std::string out = str(*bytes);
  base::Status st = checkDefault(out);
  if (!st.ok()) return st.error();
  return out;
}

base::Result<std::string> SmallLVL() {
  auto board = SmallBoard();
  if (!board.ok()) return board.error();
  const Board& b = *board;
  Codes codes(b.cells.size(), 0);
  const std::vector<uint16_t> walls = range(1, 25);
  const std::vector<uint16_t> decor = {161, 170, 172, 173, 174, 175, 176, 177, 178, 179};
  assignWalls(b, codes, walls);
  int marks = 0;
  for (size_t i = 0; i < codes.size(); i++) {
    if (b.cells[i] == kSafe) codes[i] = 171;
    // Cycles through the ten codes in scan order, so the eleventh marking is 161 again.
    if (b.cells[i] == kDecor) codes[i] = decor[static_cast<size_t>(marks++) % decor.size()];
  }
  useEvery(b, codes, kWall, walls);
  std::string out;
  for (int y = 0; y < b.H; y++) {
    for (int x = 0; x < b.W; x++) {
      const uint32_t c = codes[static_cast<size_t>(y) * b.W + x];
      // Cells without a code are left out, including any kind other than wall, safe or decor.
      if (c == 0) continue;
      // Packs x into bits 0 to 11, y into bits 12 to 23 and the code into the top 8, so codes must
      // stay below 256. The first cell with code 171 gives 0xAB1C61A4, written low byte first as
      // A4 61 1C AB whatever the host's byte order.
      const uint32_t word = static_cast<uint32_t>(420 + x) | static_cast<uint32_t>(454 + y) << 12 | c << 24;
      for (int k = 0; k < 4; k++) out.push_back(static_cast<char>(word >> (8 * k)));
    }
  }
  return out;
}

base::Result<std::vector<File>> Generate() {
  std::vector<File> files;
  auto vx = DefaultVXMAP();
  if (!vx.ok()) return vx.error();
  files.push_back({"default.vxmap", std::move(*vx)});
  auto txt = ArenaASCII();
  if (!txt.ok()) return txt.error();
  files.push_back({"default.txt", std::move(*txt)});
  auto lvl = SmallLVL();
  if (!lvl.ok()) return lvl.error();
  files.push_back({"smallmap.lvl", std::move(*lvl)});
  return files;
}

}  // namespace mapgen
