// The host page's option cycles: which list is open, its labels and the cells it spreads into.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/image.h"

namespace render {

// The modes a host can start, in cycle order: the key travels, the label is shown.
struct launcherMode {
  const char* key;
  const char* label;
};
inline constexpr launcherMode launcherModes[] = {
    {"ffa", "FREE FOR ALL"}, {"tdm", "TEAM DEATHMATCH"}, {"koth", "KING OF THE HILL"}, {"elim", "ELIMINATION"}};

// The host page's word for a port it cannot open, on START HOST and where the address is shown.
inline constexpr const char* kBadPortText = "Port must be between 1 and 65535.";
inline constexpr const char* kNoPortText = "Enter a port (1-65535).";

// The open option list: the cycle's rectangle, its labels, the index shown as current and what a
// pick of index i does.
struct cycleSpec {
  platform::Rect rect;
  std::vector<std::string> labels;
  int current = 0;
  std::function<void(int)> pick;
};

// Cells of an open list under rect: columns of 24-pixel rows that fill top to bottom, kept 12
// pixels inside the view's right and left edges.
std::vector<platform::Rect> lcCycleCells(const platform::Rect& rect, int n, int viewW, int viewH);

}  // namespace render
