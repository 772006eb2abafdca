// A VXMAP file may not decode to more than the reader's bound: its cells written as empty records
// (one byte each in the file, a whole placement each in memory) count at their size.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "maps/readers.h"
#include "maps/vxmap.h"
#include "recordstream/held_testing.h"

namespace maps {
namespace {

TEST(HeldBound, AMapOfEmptyCellsPastTheBoundIsRefused) {
  // An atlas of all but 1 MiB of the bound, then the cells.
  const uint64_t atlas = recordstream::kMaxHeld - (1 << 20);
  const uint64_t at =
      recordstream::heldtest::MostWithinBound<vxmapFile>("Cells", sizeof(Placement), "AtlasPNG", atlas);
  struct Case {
    const char* what;
    uint64_t cells;
    std::string error;
  };
  const Case cases[] = {
      {"at the bound", at, "ok"},
      {"one past", at + 1,
       "recordstream: field maps.vxmapFile.Cells: decoded values would take more than 67108864 bytes "
       "of memory"},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> b = recordstream::heldtest::EmptyList("Cells", c.cells, "AtlasPNG", atlas);
    auto p = ParseVXMAP(std::string_view(reinterpret_cast<const char*>(b.data()), b.size()));
    EXPECT_EQ(p.ok() ? "ok" : p.error().Text(), c.error) << c.what;
    if (p.ok()) {
      EXPECT_EQ(p->Placements.size(), c.cells) << c.what;
    }
  }
}

}  // namespace
}  // namespace maps
