/*
 * Turns window events into a state that holds still for one update. Handlers queue button edges
 * and collect wheel movement and characters; BeginTick then shows at most one edge per button and
 * hands over what was collected. The getters read only the shown state, so BeginTick must run once
 * before each update. CurrentInput returns the input set by the innermost ScopedInput, or an idle
 * one.
 */
#include "platform/input.h"

#include <algorithm>

namespace platform {

namespace {
Input* g_input = nullptr;
}  // namespace

Input& CurrentInput() {
  static Input& quiet = *new Input();
  return g_input ? *g_input : quiet;
}

ScopedInput::ScopedInput(Input* in) : prev_(g_input) { g_input = in; }
ScopedInput::~ScopedInput() { g_input = prev_; }

bool Input::Push(Button& b, Edge e) {
  // The state after the last queued edge, or the shown state if none waits. Comparing with it
  // keeps the queued edges alternating.
  const bool last = b.queued > 0 ? b.edges[static_cast<size_t>(b.queued - 1)].down : b.duration > 0;
  if (e.down == last) return false;  // a repeat, or a release of a button never seen down
  if (b.queued == kMaxEdges) {
    // A full queue drops its newest press-release pair: the state after it is the same.
    b.queued--;
    return true;
  }
  b.edges[static_cast<size_t>(b.queued++)] = e;
  return true;
}

void Input::OnKey(int key, bool down) {
  if (key < 0 || key >= kKeyCount) return;
  const bool changed = Push(keys_[static_cast<size_t>(key)], Edge{down});
  // Key repeats leave the state unchanged and so add no further edit.
  if (changed && down && key == static_cast<int>(Key::Backspace)) acc_edits_.push_back(kBackspaceEdit);
}

void Input::OnMouseButton(int button, bool down) {
  if (button < 0 || button >= kMouseButtonCount) return;
  Push(buttons_[static_cast<size_t>(button)], Edge{down, latest_x_, latest_y_});
}

void Input::OnCursor(double x, double y) {
  latest_x_ = x;
  latest_y_ = y;
  // While clicks wait, the shown cursor stays put, so that a click is not seen at a later
  // position.
  if (!mouseEdgesQueued()) {
    cursor_x_ = x;
    cursor_y_ = y;
  }
}

bool Input::mouseEdgesQueued() const {
  return std::any_of(buttons_.begin(), buttons_.end(), [](const Button& b) { return b.queued > 0; });
}

void Input::OnScroll(double dx, double dy) {
  acc_wx_ += dx;
  acc_wy_ += dy;
}

void Input::OnChar(char32_t c) {
  acc_chars_.push_back(c);
  if (c != kBackspaceEdit) acc_edits_.push_back(c);  // only a key press is a Backspace
}

// A press and release between two updates give duration 1 on the first tick, then duration 0 with
// released set on the second.
bool Input::Advance(Button& b, Edge& shown) {
  b.released = false;
  if (b.queued == 0) {
    if (b.duration > 0) b.duration++;
    return false;
  }
  // Edges alternate, starting with the opposite of the state shown.
  shown = b.edges[0];
  std::copy(b.edges.begin() + 1, b.edges.begin() + b.queued, b.edges.begin());
  b.queued--;
  b.duration = shown.down ? 1 : 0;
  b.released = !shown.down;
  return true;
}

void Input::BeginTick() {
  Edge e;
  for (Button& b : keys_) Advance(b, e);
  bool placed = false;
  for (Button& b : buttons_) {
    if (Advance(b, e)) {
      cursor_x_ = e.x;
      cursor_y_ = e.y;
      placed = true;
    }
  }
  // Once the queued clicks are shown, the cursor catches up with the pointer.
  if (!placed && !mouseEdgesQueued()) {
    cursor_x_ = latest_x_;
    cursor_y_ = latest_y_;
  }
  wheel_x_ = acc_wx_;
  wheel_y_ = acc_wy_;
  acc_wx_ = acc_wy_ = 0;
  // The swap hands over the new characters and reuses the old buffer; without the clear, the
  // previous update's characters would come back.
  chars_.swap(acc_chars_);
  acc_chars_.clear();
  edits_.swap(acc_edits_);
  acc_edits_.clear();
}

int Input::KeyPressDuration(Key k) const {
  int i = static_cast<int>(k);
  // Codes outside the table read as not held.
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
