#include "platform/input.h"

#include <gtest/gtest.h>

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
