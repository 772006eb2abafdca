// The video page's tables and geometry: the window sizes offered, the render-height caps, their
// labels, and the rows of the page for a panel at x0.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/game.h"
#include "platform/image.h"

namespace render {

using platform::Rect;

struct resolution {
  int W = 0, H = 0;
  std::string_view label;
};

inline constexpr std::array<resolution, 9> kResolutions = {{
    {1280, 720, "1280 x 720"},
    {1366, 768, "1366 x 768"},
    {1600, 900, "1600 x 900"},
    {1920, 1080, "1920 x 1080"},
    {1920, 1200, "1920 x 1200"},
    {2560, 1440, "2560 x 1440"},
    {2560, 1600, "2560 x 1600"},
    {3440, 1440, "3440 x 1440"},
    {3840, 2160, "3840 x 2160"},
}};

// Caps of the logical render height; 0 is none.
inline constexpr std::array<int, 3> kRenderCaps = {0, 900, 720};

// "Native" for 0, else "900p" and the like.
std::string renderCapLabel(int cap);
// -1 in full-screen mode or when the window's size is not in the table.
int resIndexOf(bool fullscreen, platform::Size window);
// The table's label, "(fullscreen)", or the window's own size as "1500 x 844".
std::string resLabelOf(bool fullscreen, platform::Size window);
// The first cap equal to maxRenderH; 0 when none is.
int renderCapIndexOf(int maxRenderH);

// Every control spans x0+204 to x0+454; each row's label sits at x0+24, 22 pixels below its top.
struct videoRects {
  int x0 = 0;
  Rect fullscreen, res, render, exhaust, hints, tips, dark, stats, back;
};
videoRects videoLayout(int x0);

inline constexpr int kVideoDisplayHeaderY = 170;
inline constexpr int kVideoEffectsHeaderY = 342;
inline constexpr int kVideoLabelDrop = 22;

}  // namespace render
