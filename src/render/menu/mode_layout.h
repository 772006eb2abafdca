// Rectangles of the game-mode page for a panel at x0.
#pragma once

#include <array>

#include "platform/image.h"
#include "render/menu/mode_stage.h"

namespace render {

using platform::Rect;

struct modeRects {
  std::array<Rect, kModes.size()> modes;  // two columns, table order row by row
  std::array<Rect, kTargetSteps.size()> targets;
  std::array<Rect, kPrizeSteps.size()> prizes;
  Rect back, go;
};
modeRects modeLayout(int x0);

}  // namespace render
