// The bucket count that decides whether a client can index a map's walls and zones.
#include <gtest/gtest.h>

#include <vector>

#include "maps/coverage.h"

namespace maps {
namespace {

using sim::Rect;

// 4,096 buckets each way: the largest index there is.
constexpr double kSide = 4096.0 * 256;

TEST(Coverage, CountsTheBucketsEachRectangleTouchesAgainstTheLimit) {
  // A rectangle touching 2,048 x 2,048 buckets fills the limit exactly (its far edges are
  // inclusive: 2,047 x 256 reaches into bucket 2,047 and no further).
  const Rect half{0, 0, 2047 * 256 + 255, 2047 * 256 + 255};
  const Rect one{10, 10, 1, 1};
  const std::vector<Rect> full = {half};
  const std::vector<Rect> fullAndOne = {half, one};
  const std::vector<Rect> oneAlone = {one};
  struct Case {
    const char* name;
    std::vector<std::vector<Rect>> lists;
    double width, height;
    bool ok;
  } cases[] = {
      {"exactly the limit", {full}, kSide, kSide, true},
      {"one bucket more", {fullAndOne}, kSide, kSide, false},
      {"lists taken together", {full, oneAlone}, kSide, kSide, false},
      {"an empty list", {{}, full}, kSide, kSide, true},
      // Past the last bucket everything lands in it: the whole 4,096 x 4,096 grid, four times
      // the limit.
      {"clamped to the grid", {{Rect{-1e9, -1e9, 1e308, 1e308}}}, kSide, kSide, false},
      // Far edges that overflow to infinity land in the last bucket, near ones in the first.
      {"overflowing edges", {{Rect{-1e308, -1e308, 1e308, 1e308}, Rect{1e308, 1e308, 1e308, 1e308}}}, kSide,
       kSide, true},
      // A 1,000 px arena has 4 x 4 buckets, all of which a rectangle over the whole of it takes.
      {"a small arena at the limit", {std::vector<Rect>((4 << 20) / 16, Rect{0, 0, 1000, 1000})}, 1000, 1000, true},
      {"a small arena past it", {std::vector<Rect>((4 << 20) / 16 + 1, Rect{0, 0, 1000, 1000})}, 1000, 1000, false},
      // A 2,000 x 300 px arena has 8 x 2 buckets: its columns count along x, its rows along y.
      {"a wide arena at the limit", {std::vector<Rect>((4 << 20) / 16, Rect{0, 0, 2000, 300})}, 2000, 300, true},
      {"a wide arena past it", {std::vector<Rect>((4 << 20) / 16 + 1, Rect{0, 0, 2000, 300})}, 2000, 300, false},
      // The same arena stood on end: 2 x 8 buckets.
      {"a tall arena at the limit", {std::vector<Rect>((4 << 20) / 16, Rect{0, 0, 300, 2000})}, 300, 2000, true},
      {"a tall arena past it", {std::vector<Rect>((4 << 20) / 16 + 1, Rect{0, 0, 300, 2000})}, 300, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Status st = base::Ok();
    switch (c.lists.size()) {
      case 1: st = CheckCoverage("obstacles", {c.lists[0]}, c.width, c.height); break;
      default: st = CheckCoverage("obstacles", {c.lists[0], c.lists[1]}, c.width, c.height); break;
    }
    EXPECT_EQ(st.ok(), c.ok);
    if (!st.ok()) {
      EXPECT_EQ(st.error().Text(), "obstacles cover too much of the map");
    }
  }
  EXPECT_EQ(CheckCoverage("safe zones", {fullAndOne}, kSide, kSide).error().Text(),
            "safe zones cover too much of the map");
}

}  // namespace
}  // namespace maps
