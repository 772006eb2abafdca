// The mode line and the banner of a finished game.
#include <gtest/gtest.h>

#include "render/hud/hud_fixture_test.h"
#include "ui/credit.h"

namespace render::hudtest {
namespace {

// Text is 7 px a character, so the 16 characters of the name are 112 px wide and start 56 px left
// of the middle. The status line sits 16 px lower and is centred by its own width.
TEST(ModeBanner, NameAndStatusCentred) {
  Scene s;
  s.draw([&](auto& d) { s.g.drawModeHUD(d); });
  EXPECT_TRUE(s.rec.Calls().empty()) << "no mode name";
  s.w.Mode.Name = "KING OF THE HILL";
  s.draw([&](auto& d) { s.g.drawModeHUD(d); });
  EXPECT_EQ(s.texts(), (std::vector<std::string>{"KING OF THE HILL"}));
  EXPECT_TRUE(textAt(s.text("KING OF THE HILL"), 640 - 56, 74, Color{235, 235, 245, 230}));
  s.w.Mode.Status = "Hold 30s";
  s.draw([&](auto& d) { s.g.drawModeHUD(d); });
  EXPECT_TRUE(textAt(s.text("Hold 30s"), 640 - 28, 90, Color{180, 200, 230, 210}));
}

TEST(ModeBanner, FinishedGame) {
  // The countdown is rounded up, so 9.2 s reads 10, and at 0 the footer has no number. An empty
  // winner gives the title GAME OVER.
  const struct {
    std::string winner;
    int64_t prize;
    double resetIn;
    std::string title, footer;
    float top, height;
  } cases[] = {
      // Without a prize 64 high, 11 px lower than the 86 with one.
      {"", 0, 9.2, "GAME OVER", "Next game in 10...", 240 - 32, 64},
      {"TEAM 1 WINS", 500, 0, "TEAM 1 WINS", "Next game starts shortly...", 240 - 43, 86},
  };
  for (const auto& c : cases) {
    Scene s;
    s.w.Mode = {.Name = "TEAM DEATHMATCH", .Over = true, .ResetIn = c.resetIn, .Winner = c.winner, .Prize = c.prize};
    s.draw([&](auto& d) { s.g.drawModeHUD(d); });
    const auto box = s.calls(CallOp::FillRect);
    ASSERT_FALSE(box.empty());
    const std::string prize = "WINNING TEAM  +" + ui::cr(c.prize);
    // The widest of title, prize and footer sets the width, plus 56 px. In the first case the
    // footer's 18 characters win: 126 + 56 = 182, so the left edge is at 549. The prize is
    // measured by ui::creditWidth rather than at 7 px a character.
    const int wide = std::max({7 * static_cast<int>(c.title.size()), c.prize > 0 ? ui::creditWidth(prize) : 0,
                               7 * static_cast<int>(c.footer.size())}) + 56;
    EXPECT_EQ(box[0].Args, (std::vector<float>{static_cast<float>(640 - wide / 2), c.top, static_cast<float>(wide),
                                               c.height}))
        << c.title;
    EXPECT_EQ(box[0].Col, (Color{20, 20, 30, 215}));
    const auto border = s.calls(CallOp::StrokeRect);
    ASSERT_EQ(border.size(), 1u);
    EXPECT_EQ(border[0].Col, (Color{235, 200, 110, 235}));
    EXPECT_EQ(border[0].Args[4], 2);
    const int top = static_cast<int>(c.top);
    EXPECT_TRUE(textAt(s.text(c.title), 640 - 7 * static_cast<int>(c.title.size()) / 2, top + 24,
                       Color{255, 230, 150, 255}));
    // The footer is 20 px below the line before it: the prize at 44 when there is one, else the
    // title at 24.
    EXPECT_TRUE(textAt(s.text(c.footer), 640 - 7 * static_cast<int>(c.footer.size()) / 2,
                       top + (c.prize > 0 ? 64 : 44), Color{170, 180, 205, 220}));
    if (c.prize > 0) {
      EXPECT_TRUE(textAt(s.text("W"), 640 - ui::creditWidth(prize) / 2, top + 44, Color{150, 230, 160, 255}));
    }
  }
}

}  // namespace
}  // namespace render::hudtest
