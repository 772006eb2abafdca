#include "platform/input.h"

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

void Input::OnKey(int key, bool down) {
  if (key < 0 || key >= kKeyCount) return;
  keys_[static_cast<size_t>(key)].down = down;
  if (down) keys_[static_cast<size_t>(key)].pressed = true;
}

void Input::OnMouseButton(int button, bool down) {
  if (button < 0 || button >= kMouseButtonCount) return;
  buttons_[static_cast<size_t>(button)].down = down;
  if (down) buttons_[static_cast<size_t>(button)].pressed = true;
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
  if (b.down || b.pressed) {
    b.duration++;
  } else if (b.duration > 0) {
    b.duration = 0;
    b.released = true;
  }
  b.pressed = false;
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
