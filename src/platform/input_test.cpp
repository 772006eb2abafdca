#include "platform/input.h"

#include <gtest/gtest.h>

#include <string>

namespace platform {
namespace {

TEST(Input, PressDurationsCountUpdatesAndShortPressesAreNotLost) {
  Input in;
  int w = static_cast<int>(Key::W), q = static_cast<int>(Key::Q);
  in.OnKey(w, true);
  in.BeginTick();
  EXPECT_EQ(in.KeyPressDuration(Key::W), 1);
  EXPECT_TRUE(in.IsKeyJustPressed(Key::W));
  in.BeginTick();
  EXPECT_EQ(in.KeyPressDuration(Key::W), 2);
  EXPECT_FALSE(in.IsKeyJustPressed(Key::W));
  in.OnKey(w, false);
  in.BeginTick();
  EXPECT_EQ(in.KeyPressDuration(Key::W), 0);
  EXPECT_TRUE(in.IsKeyJustReleased(Key::W));
  in.BeginTick();
  EXPECT_FALSE(in.IsKeyJustReleased(Key::W));

  // Down and up between two updates: pressed for exactly one update, released on the next.
  in.OnKey(q, true);
  in.OnKey(q, false);
  in.BeginTick();
  EXPECT_EQ(in.KeyPressDuration(Key::Q), 1);
  in.BeginTick();
  EXPECT_EQ(in.KeyPressDuration(Key::Q), 0);
  EXPECT_TRUE(in.IsKeyJustReleased(Key::Q));

  // The same rules for mouse buttons; out-of-range codes are ignored.
  in.OnMouseButton(0, true);
  in.OnMouseButton(0, false);
  in.OnKey(-5, true);
  in.OnKey(100000, true);
  in.OnMouseButton(99, true);
  in.BeginTick();
  EXPECT_TRUE(in.IsMouseButtonJustPressed(MouseButton::Left));
  in.BeginTick();
  EXPECT_TRUE(in.IsMouseButtonJustReleased(MouseButton::Left));
}

TEST(Input, TwoClicksInsideOneUpdateAreTwoClicksWhereTheyHappened) {
  Input in;
  auto shown = [&] {
    in.BeginTick();
    return std::string(in.IsMouseButtonJustPressed(MouseButton::Left) ? "P" : "") +
           (in.IsMouseButtonJustReleased(MouseButton::Left) ? "R" : "") +
           std::to_string(in.MouseButtonPressDuration(MouseButton::Left)) + "@" +
           std::to_string(static_cast<int>(in.CursorX()));
  };
  // Two clicks at two places between two updates: one edge an update, each at its own place;
  // then the cursor catches up with the pointer.
  in.OnCursor(10, 0);
  in.OnMouseButton(0, true);
  in.OnMouseButton(0, false);
  in.OnCursor(20, 0);
  in.OnMouseButton(0, true);
  in.OnMouseButton(0, false);
  in.OnCursor(30, 0);
  EXPECT_EQ(in.CursorX(), 10) << "a queued click holds the cursor";
  EXPECT_EQ(shown(), "P1@10");
  EXPECT_EQ(shown(), "R0@10");
  EXPECT_EQ(shown(), "P1@20");
  EXPECT_EQ(shown(), "R0@20");
  EXPECT_EQ(shown(), "0@30");

  // Held, then up and down again inside one update: the release is not swallowed by the press.
  in.OnMouseButton(0, true);
  EXPECT_EQ(shown(), "P1@30");
  EXPECT_EQ(shown(), "2@30");
  in.OnMouseButton(0, false);
  in.OnMouseButton(0, true);
  EXPECT_EQ(shown(), "R0@30");
  EXPECT_EQ(shown(), "P1@30");
  // Repeated downs and an up of a button never seen down add nothing; a held drag follows the
  // pointer at once.
  in.OnMouseButton(0, true);
  in.OnCursor(40, 0);
  EXPECT_EQ(in.CursorX(), 40);
  EXPECT_EQ(shown(), "2@40");
  in.OnMouseButton(0, false);
  in.OnMouseButton(0, false);
  EXPECT_EQ(shown(), "R0@40");
  in.OnMouseButton(0, false);
  EXPECT_EQ(shown(), "0@40");

  // A flood of edges is bounded and ends in the state of its last event.
  for (int i = 0; i < 1001; i++) in.OnKey(static_cast<int>(Key::A), i % 2 == 0);
  for (int i = 0; i < 40; i++) in.BeginTick();
  EXPECT_TRUE(in.IsKeyPressed(Key::A));
}

TEST(Input, WheelAndTypedCharactersBelongToOneUpdate) {
  Input in;
  in.OnScroll(0, -1);
  in.OnScroll(0.5, -2);
  in.OnChar(U'a');
  in.OnChar(U'é');
  in.OnCursor(12.5, 7);
  in.BeginTick();
  EXPECT_DOUBLE_EQ(in.WheelY(), -3);
  EXPECT_DOUBLE_EQ(in.WheelX(), 0.5);
  EXPECT_EQ(in.Chars(), (std::vector<char32_t>{U'a', U'é'}));
  EXPECT_DOUBLE_EQ(in.CursorX(), 12.5);
  in.BeginTick();
  EXPECT_DOUBLE_EQ(in.WheelY(), 0);
  EXPECT_TRUE(in.Chars().empty());

  // Backspace presses take their place among the characters; a repeat of a held key is none.
  const int bs = static_cast<int>(Key::Backspace);
  in.OnChar(U'x');
  in.OnKey(bs, true);
  in.OnKey(bs, true);
  in.OnChar(U'y');
  in.OnKey(bs, false);
  in.OnKey(bs, true);
  in.BeginTick();
  constexpr char32_t del = Input::kBackspaceEdit;
  EXPECT_EQ(in.Edits(), (std::vector<char32_t>{U'x', del, U'y', del}));
  EXPECT_EQ(in.Chars(), (std::vector<char32_t>{U'x', U'y'}));
  in.BeginTick();
  EXPECT_TRUE(in.Edits().empty());
}

TEST(Input, ScopedInputIsWhatTheShorthandsRead) {
  Input in;
  in.OnKey(static_cast<int>(Key::Escape), true);
  in.BeginTick();
  EXPECT_FALSE(IsKeyJustPressed(Key::Escape));
  {
    ScopedInput scope(&in);
    EXPECT_TRUE(IsKeyJustPressed(Key::Escape));
  }
  EXPECT_FALSE(IsKeyPressed(Key::Escape));
}

}  // namespace
}  // namespace platform
