// Fixture of the kit's tests: an input driven by hand, one update at a time, and a recording
// renderer whose calls read as short lines without the target's id.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/input.h"
#include "platform/recorder.h"
#include "ui/hit.h"

namespace ui {

struct KitFixture : ::testing::Test {
  platform::Input in;
  platform::ScopedInput inScope{&in};
  platform::Recorder rec;
  platform::ScopedRenderer recScope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);

  KitFixture() { setDialogOpen(false); }
  ~KitFixture() override { setDialogOpen(false); }

  void moveTo(double x, double y) { in.OnCursor(x, y); }
  void tick() { in.BeginTick(); }
  void leftDown() { in.OnMouseButton(static_cast<int>(platform::MouseButton::Left), true); }
  void leftUp() { in.OnMouseButton(static_cast<int>(platform::MouseButton::Left), false); }
  // A key that goes down before the next update and stays held.
  void keyDown(platform::Key k) { in.OnKey(static_cast<int>(k), true); }
  void keyUp(platform::Key k) { in.OnKey(static_cast<int>(k), false); }
  // Down, one update, up: the key shows as just pressed on that update.
  void tap(platform::Key k) {
    keyDown(k);
    tick();
    keyUp(k);
  }

  // The recorded calls since the last take, as "FillRect 10,20,30,40 (1,2,3,4)".
  std::vector<std::string> take() {
    std::vector<std::string> out;
    for (const platform::Call& c : rec.Calls()) {
      std::string s = c.String();
      const size_t d = s.find(" dst=");
      const size_t e = s.find(' ', d + 1);
      s.erase(d, e == std::string::npos ? std::string::npos : e - d);
      out.push_back(s);
    }
    rec.Reset();
    return out;
  }
};

}  // namespace ui
