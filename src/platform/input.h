// Keyboard, mouse, wheel, typed characters and clipboard as the game sees them once per update.
// The frame loop feeds window events in and advances the state before each update; a press shorter
// than one update still shows for one update, and a second click within one update is neither lost
// nor moved to where the cursor went afterwards.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace platform {

// Key codes (the numbers match GLFW's).
enum class Key : int {
  Space = 32, Apostrophe = 39, Comma = 44, Minus = 45, Period = 46, Slash = 47,
  D0 = 48, D1, D2, D3, D4, D5, D6, D7, D8, D9,
  Semicolon = 59, Equal = 61,
  A = 65, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  LeftBracket = 91, Backslash = 92, RightBracket = 93, GraveAccent = 96,
  Escape = 256, Enter, Tab, Backspace, Insert, Delete, Right, Left, Down, Up, PageUp, PageDown, Home, End,
  F1 = 290, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  KP0 = 320, KP1, KP2, KP3, KP4, KP5, KP6, KP7, KP8, KP9,
  KPEnter = 335,
  LeftShift = 340, LeftControl, LeftAlt, LeftSuper, RightShift, RightControl, RightAlt, RightSuper,
};
constexpr int kKeyCount = 349;

enum class MouseButton : int { Left = 0, Right = 1, Middle = 2 };
constexpr int kMouseButtonCount = 8;

class Input {
 public:
  // Events, in the order they happen.
  void OnKey(int key, bool down);
  void OnMouseButton(int button, bool down);
  void OnCursor(double x, double y);  // logical screen pixels
  void OnScroll(double dx, double dy);
  void OnChar(char32_t c);

  // Moves to the next update: durations grow, the wheel and typed characters of the events since
  // the previous update become this update's.
  void BeginTick();

  // Updates the key has been held, counting this one (1 on the update it went down), 0 when up.
  int KeyPressDuration(Key k) const;
  bool IsKeyPressed(Key k) const { return KeyPressDuration(k) > 0; }
  bool IsKeyJustPressed(Key k) const { return KeyPressDuration(k) == 1; }
  bool IsKeyJustReleased(Key k) const;
  int MouseButtonPressDuration(MouseButton b) const;
  bool IsMouseButtonPressed(MouseButton b) const { return MouseButtonPressDuration(b) > 0; }
  bool IsMouseButtonJustPressed(MouseButton b) const { return MouseButtonPressDuration(b) == 1; }
  bool IsMouseButtonJustReleased(MouseButton b) const;
  double CursorX() const { return cursor_x_; }
  double CursorY() const { return cursor_y_; }
  // Wheel movement during the last update's interval (positive y: away from the user).
  double WheelX() const { return wheel_x_; }
  double WheelY() const { return wheel_y_; }
  // Characters typed since the previous update, in order.
  const std::vector<char32_t>& Chars() const { return chars_; }
  // The same characters with a kBackspaceEdit for each Backspace press among them, in the order
  // they happened: a text field applies a fast "x" then Backspace as typed, not Backspace first.
  static constexpr char32_t kBackspaceEdit = U'\b';
  const std::vector<char32_t>& Edits() const { return edits_; }

 private:
  // Edges are queued as they happen and shown one per update, in order, so two clicks inside one
  // update are two clicks on the updates that follow. A mouse button's edge carries the cursor
  // position it happened at, and the update that shows the edge shows that position.
  static constexpr int kMaxEdges = 8;
  struct Edge {
    bool down = false;
    double x = 0, y = 0;
  };
  struct Button {
    bool released = false;  // was released on this update
    int duration = 0;       // updates held as the game sees it, 0 when up
    int queued = 0;
    std::array<Edge, kMaxEdges> edges{};  // not yet shown, oldest first
  };
  // Queues an edge; false when it changes nothing (a repeat, or an up of a button never down).
  static bool Push(Button& b, Edge e);
  // Shows the next queued edge, if any, and tells which; false when the button did not change.
  static bool Advance(Button& b, Edge& shown);
  bool mouseEdgesQueued() const;
  std::array<Button, kKeyCount> keys_{};
  std::array<Button, kMouseButtonCount> buttons_{};
  double cursor_x_ = 0, cursor_y_ = 0;  // as shown on this update
  double latest_x_ = 0, latest_y_ = 0;  // the pointer's newest place
  double acc_wx_ = 0, acc_wy_ = 0, wheel_x_ = 0, wheel_y_ = 0;
  std::vector<char32_t> acc_chars_, chars_;
  std::vector<char32_t> acc_edits_, edits_;
};

// The input of the running frame loop (or of a test's ScopedInput); a quiet one otherwise.
Input& CurrentInput();

class ScopedInput {
 public:
  explicit ScopedInput(Input* in);
  ~ScopedInput();
  ScopedInput(const ScopedInput&) = delete;
  ScopedInput& operator=(const ScopedInput&) = delete;

 private:
  Input* prev_;
};

// Shorthands for the current input.
inline int KeyPressDuration(Key k) { return CurrentInput().KeyPressDuration(k); }
inline bool IsKeyPressed(Key k) { return CurrentInput().IsKeyPressed(k); }
inline bool IsKeyJustPressed(Key k) { return CurrentInput().IsKeyJustPressed(k); }
inline bool IsKeyJustReleased(Key k) { return CurrentInput().IsKeyJustReleased(k); }
inline int MouseButtonPressDuration(MouseButton b) { return CurrentInput().MouseButtonPressDuration(b); }
inline bool IsMouseButtonPressed(MouseButton b) { return CurrentInput().IsMouseButtonPressed(b); }
inline bool IsMouseButtonJustPressed(MouseButton b) { return CurrentInput().IsMouseButtonJustPressed(b); }
inline bool IsMouseButtonJustReleased(MouseButton b) { return CurrentInput().IsMouseButtonJustReleased(b); }

// The system clipboard while a window is open; without one, a process-local text.
std::string ClipboardText();
void SetClipboardText(const std::string& text);

}  // namespace platform
