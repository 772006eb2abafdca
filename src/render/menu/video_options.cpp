// The video page's labels and lookups, and the rows of its layout.
#include "render/menu/video_options.h"

#include "base/format.h"
#include "render/menu/menu.h"

namespace render {

std::string renderCapLabel(int cap) {
  return cap == 0 ? std::string("Native") : base::Sprintf("%dp", cap);
}

int resIndexOf(bool fullscreen, platform::Size window) {
  // Tested before the table, because the window size may still equal an entry in full-screen mode:
  // 1600 x 900 would otherwise give 2.
  if (fullscreen) return -1;
  for (size_t i = 0; i < kResolutions.size(); i++) {
    if (kResolutions[i].W == window.W && kResolutions[i].H == window.H) return static_cast<int>(i);
  }
  return -1;
}

std::string resLabelOf(bool fullscreen, platform::Size window) {
  const int i = resIndexOf(fullscreen, window);
  if (i >= 0) return std::string(kResolutions[static_cast<size_t>(i)].label);
  // An index of -1 has two causes, and this tells full-screen mode from an unlisted size.
  if (fullscreen) return "(fullscreen)";
  return base::Sprintf("%d x %d", window.W, window.H);
}

int renderCapIndexOf(int maxRenderH) {
  for (size_t i = 0; i < kRenderCaps.size(); i++) {
    if (kRenderCaps[i] == maxRenderH) return static_cast<int>(i);
  }
  // Index 0 is also the uncapped entry, so a cap of 1080 selects "Native" in the list.
  return 0;
}

videoRects videoLayout(int x0) {
  auto row = [x0](int top, int bottom) { return panelRect(204, 454, top, bottom, x0); };
  videoRects v;
  v.x0 = x0;
  v.fullscreen = row(194, 228);
  v.res = row(238, 272);
  v.render = row(282, 316);
  // Rows are 34 high and start 44 apart, except here: 84 below the previous one, leaving room for
  // the second heading at 342.
  v.exhaust = row(366, 400);
  v.hints = row(410, 444);
  v.tips = row(454, 488);
  v.dark = row(498, 532);
  v.stats = row(542, 576);
  v.back = panelRect(24, 736, 600, 650, x0);
  return v;
}

}  // namespace render
