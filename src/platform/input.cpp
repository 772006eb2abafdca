#include "platform/input.h"

#include <algorithm>

namespace platform {

namespace {
Input* g_input = nullptr;
}  // namespace

Input& CurrentInput() {
  static Input quiet;
  return g_input ? *g_input : quiet;
}

ScopedInput::ScopedInput(Input* in) : prev_(g_input) { g_input = in; }
ScopedInput::~ScopedInput() { g_input = prev_; }

void Input::Push(Button& b, bool down) {
  const bool last = b.queued > 0 ? b.edges[static_cast<size_t>(b.queued - 1)] : b.duration > 0;
  if (down == last) return;  // a repeat, or a release of a button never seen down
  if (b.queued == kMaxEdges) {
    // A full queue drops its newest press-release pair: the state after it is the same.
    b.queued--;
    return;
  }
  b.edges[static_cast<size_t>(b.queued++)] = down;
}

bool Input::PopIf(Button& b, bool down) {
  if (b.queued == 0 || b.edges[0] != down) return false;
  std::copy(b.edges.begin() + 1, b.edges.begin() + b.queued, b.edges.begin());
  b.queued--;
  return true;
}

void Input::OnKey(int key, bool down) {
  if (key < 0 || key >= kKeyCount) return;
  Push(keys_[static_cast<size_t>(key)], down);
}

void Input::OnMouseButton(int button, bool down) {
  if (button < 0 || button >= kMouseButtonCount) return;
  Push(buttons_[static_cast<size_t>(button)], down);
}

void Input::OnCursor(double x, double y) {
  cursor_x_ = x;
  cursor_y_ = y;
}

void Input::OnScroll(double dx, double dy) {
  acc_wx_ += dx;
  acc_wy_ += dy;
}

void Input::OnChar(char32_t c) { acc_chars_.push_back(c); }

void Input::Advance(Button& b) {
  b.released = false;
  if (b.duration > 0) {
    if (!PopIf(b, false)) {
      b.duration++;
      return;
    }
    b.released = true;
    b.duration = 0;
  }
  if (PopIf(b, true)) b.duration = 1;
}

void Input::BeginTick() {
  for (Button& b : keys_) Advance(b);
  for (Button& b : buttons_) Advance(b);
  wheel_x_ = acc_wx_;
  wheel_y_ = acc_wy_;
  acc_wx_ = acc_wy_ = 0;
  chars_.swap(acc_chars_);
  acc_chars_.clear();
}

int Input::KeyPressDuration(Key k) const {
  int i = static_cast<int>(k);
  return i >= 0 && i < kKeyCount ? keys_[static_cast<size_t>(i)].duration : 0;
}

bool Input::IsKeyJustReleased(Key k) const {
  int i = static_cast<int>(k);
  return i >= 0 && i < kKeyCount && keys_[static_cast<size_t>(i)].released;
}

int Input::MouseButtonPressDuration(MouseButton b) const {
  int i = static_cast<int>(b);
  return i >= 0 && i < kMouseButtonCount ? buttons_[static_cast<size_t>(i)].duration : 0;
}

bool Input::IsMouseButtonJustReleased(MouseButton b) const {
  int i = static_cast<int>(b);
  return i >= 0 && i < kMouseButtonCount && buttons_[static_cast<size_t>(i)].released;
}

}  // namespace platform
