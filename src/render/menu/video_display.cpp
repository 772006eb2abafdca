// What the video page reads of the window and changes in it: the current size and its label, the
// render-height cap, full-screen mode, and the page's two dropdowns.
#include <string>
#include <vector>

#include "platform/game.h"
#include "render/game.h"
#include "render/menu/video_options.h"

namespace render {

int Game::currentResIndex() const {
  return resIndexOf(fullscreen, platform::WindowSize());
}

std::string Game::currentResLabel() const {
  return resLabelOf(fullscreen, platform::WindowSize());
}

int Game::renderCapIndex() const {
  return renderCapIndexOf(maxRenderH);
}

void Game::setFullscreenMode(bool on) {
  fullscreen = on;
  platform::SetFullscreen(on);
}

void Game::chooseResolution(int i) {
  if (i < 0 || static_cast<size_t>(i) >= kResolutions.size()) return;
  const resolution& r = kResolutions[static_cast<size_t>(i)];
  setFullscreenMode(false);
  platform::SetWindowSize(r.W, r.H);
}

void Game::setRenderCap(int cap) {
  maxRenderH = cap;
  // The window keeps its size, so the frame loop is told to lay the screen out again.
  platform::RequestLayout();
}

std::vector<ui::menuDD> Game::videoDropdowns(const menuRects& l) {
  const videoRects v = videoLayout(l.x0);
  std::vector<ui::menuDD> dds(2);
  dds[0].key = "video:res";
  dds[0].box = v.res;
  dds[0].options.reserve(kResolutions.size());
  for (const resolution& r : kResolutions) dds[0].options.emplace_back(r.label);
  dds[0].selected = currentResIndex();
  dds[0].onSelect = [this](int i) { chooseResolution(i); };
  dds[1].key = "video:render";
  dds[1].box = v.render;
  dds[1].options.reserve(kRenderCaps.size());
  for (int cap : kRenderCaps) dds[1].options.push_back(renderCapLabel(cap));
  dds[1].selected = renderCapIndex();
  dds[1].onSelect = [this](int i) {
    if (i >= 0 && static_cast<size_t>(i) < kRenderCaps.size())
      setRenderCap(kRenderCaps[static_cast<size_t>(i)]);
  };
  return dds;
}

}  // namespace render
