// How many of each effect one frame draws. The lists hold what the events made, and a server may
// send any number of events, all in view: past its ceiling a frame draws the pieces nearest the
// centre it looks from and skips the rest, so the cost of drawing effects stays bounded on a
// software renderer too. A frame within the ceilings is drawn exactly as it would be without them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "sim/geom.h"

namespace render {

// A real fight stays below these: a ship's explosion throws about 25 pieces of debris, a
// 64-ship battle keeps some 400 in view; a blast ring lives 0.55 s, a warp-in flash 0.28 s. The
// particles need none of their own: the cap that ageing keeps them to bounds what a frame draws.
inline constexpr size_t kDrawnDebris = 512;
inline constexpr size_t kDrawnWaves = 12;
inline constexpr size_t kDrawnSpawnFX = 16;
inline constexpr size_t kDrawnBombMarks = 32;

// Scratch of the picks, reused from frame to frame.
struct drawPick {
  std::vector<uint32_t> picked;
  std::vector<std::pair<double, uint32_t>> rank;

  // Sets picked to the indices below count whose item is shown(i), in index order; when more
  // than ceiling are, to the ceiling of them nearest to centre (pos(i) gives an item's place;
  // equally near ones by index). Drawing in index order keeps the lists' overlap as it was.
  template <class Shown, class Pos>
  const std::vector<uint32_t>& pick(size_t count, size_t ceiling, sim::Vec2 centre, Shown shown, Pos pos) {
    picked.clear();
    for (size_t i = 0; i < count; i++) {
      if (shown(i)) picked.push_back(static_cast<uint32_t>(i));
    }
    if (picked.size() <= ceiling) return picked;
    rank.clear();
    for (uint32_t i : picked) {
      const sim::Vec2 d = pos(i).Sub(centre);
      rank.push_back({d.X * d.X + d.Y * d.Y, i});
    }
    std::nth_element(rank.begin(), rank.begin() + static_cast<std::ptrdiff_t>(ceiling), rank.end());
    picked.clear();
    for (size_t k = 0; k < ceiling; k++) picked.push_back(rank[k].second);
    std::sort(picked.begin(), picked.end());
    return picked;
  }
};

}  // namespace render
