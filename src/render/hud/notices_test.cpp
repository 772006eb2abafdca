// The title card's placement, and the notice and tip with their fades.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

TEST(TitleCard, CentredOnAnyView) {
  // The card is 660 x 408 and half a pixel is dropped, so 1281 x 721 gives the same corner as 1280
  // x 720. A view smaller than the card gives negative corners, (400 - 660) / 2 = -130: the card
  // stays centred and runs over the edges instead of shrinking.
  const struct {
    double w, h;
    int bx, by;
  } cases[] = {{1280, 720, 310, 156}, {1281, 721, 310, 156}, {400, 300, -130, -54}};
  for (const auto& c : cases) {
    Scene s;
    s.g.viewW = c.w;
    s.g.viewH = c.h;
    s.draw([&](auto& d) { s.g.drawTitle(d); });
    const auto fills = s.calls(CallOp::FillRect);
    // The first fill dims the whole view and the second is the card on top of it, so their order
    // matters.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[0].Args, (std::vector<float>{0, 0, static_cast<float>(c.w), static_cast<float>(c.h)}));
    EXPECT_EQ(fills[0].Col, (Color{0, 0, 0, 185}));
    EXPECT_EQ(fills[1].Args,
              (std::vector<float>{static_cast<float>(c.bx), static_cast<float>(c.by), 660, 408}));
    EXPECT_EQ(fills[1].Col, (Color{14, 16, 30, 245}));
    const auto border = s.calls(CallOp::StrokeRect);
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(border[0].Col, (Color{140, 146, 184, 255}));
    const Color K{120, 220, 255, 255}, D{170, 178, 205, 255};
    EXPECT_TRUE(textAt(s.text("VEXAL"), c.bx + 36, c.by + 42, K));
    EXPECT_TRUE(textAt(s.text("SPACE"), c.bx + 36, c.by + 130, K));
    EXPECT_TRUE(textAt(s.text("Pause: change ship, set teams, ITEMS loadout"), c.bx + 206, c.by + 262, D));
    EXPECT_TRUE(textAt(s.text("PRESS ANY KEY TO START"), c.bx + 253, c.by + 382, K));
    EXPECT_EQ(s.texts().size(), 3u + 16u + 3u);
  }
}

TEST(Notices, NoticeAndTipFade) {
  // The notice is at full strength until 1.5 s remain, then fades in proportion. At 0.75 s the
  // factor is 0.5: the box has 85 and the text 127.5, cut to 127. At 0.01 s both are still 1, not
  // 0.
  const struct {
    double left;
    int boxA, textA;
  } notice[] = {{2, 170, 255}, {1.5, 170, 255}, {0.75, 85, 127}, {0.01, 1, 1}};
  for (const auto& c : notice) {
    Scene s;
    s.g.noticeText = "TOO MANY MINES";  // 98 px wide
    s.g.noticeTimer = c.left;
    s.draw([&](auto& d) { s.g.drawNotice(d); });
    const auto box = s.calls(CallOp::FillRect);
    ASSERT_EQ(box.size(), 1u);
    // The box is the text's 98 px with 14 px of padding on either side, and the text starts 14 px
    // in and 20 px down, at (591, 248).
    EXPECT_EQ(box[0].Args, (std::vector<float>{640 - 49 - 14, 228, 98 + 28, 30}));
    EXPECT_EQ(box[0].Col, (Color{20, 12, 14, static_cast<uint8_t>(c.boxA)})) << c.left;
    EXPECT_TRUE(textAt(s.text("TOO MANY MINES"), 591, 248, Color{255, 90, 90, static_cast<uint8_t>(c.textA)}))
        << c.left;
  }
  // The tip fades over its last 0.7 s only, so 0.35 s is its halfway point, with 90 for the box
  // and 127 for the text.
  const struct {
    double left;
    int boxA, textA;
  } tip[] = {{5.5, 180, 255}, {0.7, 180, 255}, {0.35, 90, 127}};
  for (const auto& c : tip) {
    Scene s;
    s.g.tipText = "tip!";
    s.g.tipTimer = c.left;
    s.draw([&](auto& d) { s.g.drawTip(d); });
    const auto box = s.calls(CallOp::FillRect);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].Args, (std::vector<float>{640 - 14 - 14, 658, 28 + 28, 28}));
    EXPECT_EQ(box[0].Col, (Color{14, 22, 30, static_cast<uint8_t>(c.boxA)})) << c.left;
    EXPECT_TRUE(textAt(s.text("tip!"), 626, 676, Color{140, 225, 220, static_cast<uint8_t>(c.textA)})) << c.left;
  }

  // A text without time left draws nothing, and neither does time left without a text; both
  // conditions must hold.
  Scene s;
  s.g.noticeText = "X";
  s.g.tipText = "Y";
  EXPECT_TRUE(s.draw([&](auto& d) {
                 s.g.drawNotice(d);
                 s.g.drawTip(d);
               }).empty())
      << "timers run out";
  s.g.noticeText.clear();
  s.g.noticeTimer = 1;
  EXPECT_TRUE(s.draw([&](auto& d) { s.g.drawNotice(d); }).empty()) << "no text";
}

}  // namespace
}  // namespace render::hudtest
