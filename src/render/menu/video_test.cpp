// The video page driven as a player drives it against a hand-played server: the window size and
// full-screen mode as the platform keeps them before a window opens, the render-height cap, and
// the presentation switches.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/game.h"
#include "render/menu/menu_fixture_test.h"
#include "render/menu/video_options.h"

namespace render::menutest {
namespace {

TEST(VideoPage, LabelsOfSizesAndCaps) {
  struct resCase {
    bool fullscreen;
    platform::Size window;
    int index;
    std::string label;
  };
  for (const resCase& c : std::vector<resCase>{
           {true, {1600, 900}, -1, "(fullscreen)"},
           {false, {1600, 900}, 2, "1600 x 900"},
           {false, {3840, 2160}, 8, "3840 x 2160"},
           {false, {1500, 844}, -1, "1500 x 844"},
           {false, {900, 1600}, -1, "900 x 1600"},
       }) {
    EXPECT_EQ(resIndexOf(c.fullscreen, c.window), c.index) << c.label;
    EXPECT_EQ(resLabelOf(c.fullscreen, c.window), c.label);
  }
  struct capCase {
    int cap, index;
    std::string label;
  };
  for (const capCase& c :
       std::vector<capCase>{{0, 0, "Native"}, {900, 1, "900p"}, {720, 2, "720p"}, {1080, 0, "1080p"}}) {
    EXPECT_EQ(renderCapIndexOf(c.cap), c.index) << c.label;
    EXPECT_EQ(renderCapLabel(c.cap), c.label);
  }
}

struct VideoRig : MenuRig {
  VideoRig() {
    platform::SetFullscreen(false);
    platform::SetWindowSize(1920, 1080);
    openMenu();
    click(layout().video);
    EXPECT_EQ(g.menuPage, kPageVideo);
  }
  ~VideoRig() {
    platform::SetFullscreen(false);
    platform::SetWindowSize(1280, 720);
  }
  videoRects rows() const { return videoLayout(layout().x0); }
  // Opens a dropdown by its box and chooses option i; each acts on the press.
  void choose(const Rect& box, int i) {
    click(box);
    ASSERT_FALSE(g.openMenuDD.empty());
    click(ui::ddOptionRects(box, 9).at(static_cast<size_t>(i)));
    EXPECT_TRUE(g.openMenuDD.empty());
  }
  std::string resButton() {
    draw();
    return g.currentResLabel();
  }
};

TEST(VideoPage, ChoosingASizeLeavesFullScreenAndSizesTheWindow) {
  VideoRig r;
  ASSERT_TRUE(r.g.fullscreen);
  r.draw();
  EXPECT_TRUE(r.drewText("(fullscreen)"));
  EXPECT_EQ(r.g.videoDropdowns(r.layout())[0].selected, -1) << "nothing highlighted in full-screen mode";

  r.choose(r.rows().res, 2);
  EXPECT_FALSE(r.g.fullscreen);
  EXPECT_FALSE(platform::IsFullscreen());
  EXPECT_EQ(platform::WindowSize(), (platform::Size{1600, 900}));
  r.draw();
  EXPECT_TRUE(r.drewText("1600 x 900"));
  EXPECT_EQ(r.g.videoDropdowns(r.layout())[0].selected, 2);

  // Full screen again keeps the window's size for later and reads "(fullscreen)".
  r.click(r.rows().fullscreen);
  EXPECT_TRUE(r.g.fullscreen);
  EXPECT_TRUE(platform::IsFullscreen());
  EXPECT_EQ(platform::WindowSize(), (platform::Size{1600, 900}));
  r.draw();
  EXPECT_TRUE(r.drewText("(fullscreen)"));

  // A size set by hand that the list does not offer.
  r.click(r.rows().fullscreen);
  platform::SetWindowSize(1500, 844);
  r.draw();
  EXPECT_TRUE(r.drewText("1500 x 844"));
  EXPECT_EQ(r.g.videoDropdowns(r.layout())[0].selected, -1);
}

TEST(VideoPage, TheCapActsAtTheNextLayoutAndTheChoiceClicksNothingBelow) {
  VideoRig r;
  // "720p" lies over the exhaust switch: the release that ends the choosing press is no click.
  const Rect option = ui::ddOptionRects(r.rows().render, 3)[2];
  ASSERT_TRUE(ui::contains(r.rows().exhaust, option.MinX + option.W() / 2, option.MinY + option.H() / 2));
  r.choose(r.rows().render, 2);
  EXPECT_EQ(r.g.maxRenderH, 720);
  EXPECT_TRUE(r.g.otherExhaust);
  EXPECT_EQ(r.g.Layout(1920, 1080), (platform::Size{1280, 720}));
  EXPECT_EQ(r.g.Layout(1366, 768), (platform::Size{1280, 720}));
  EXPECT_EQ(r.g.Layout(1280, 720), (platform::Size{1280, 720}));
  r.g.Layout(1280, 720);

  // The next click on the switch counts again.
  r.click(r.rows().exhaust);
  EXPECT_FALSE(r.g.otherExhaust);

  // A cap from the command line outside the list shows its own value; the list highlights Native.
  r.g.maxRenderH = 1080;
  r.draw();
  EXPECT_TRUE(r.drewText("1080p"));
  EXPECT_EQ(r.g.videoDropdowns(r.layout())[1].selected, 0);
  r.choose(r.rows().render, 0);
  EXPECT_EQ(r.g.maxRenderH, 0);
}

TEST(VideoPage, SwitchesFlipTheirOptionsByClickAndByKeyboard) {
  VideoRig r;
  struct sw {
    Rect videoRects::*row;
    std::function<bool(const Game&)> value;
  };
  const std::vector<sw> switches = {
      {&videoRects::exhaust, [](const Game& g) { return g.otherExhaust; }},
      {&videoRects::hints, [](const Game& g) { return g.hideHints; }},
      {&videoRects::tips, [](const Game& g) { return g.tipsOff; }},
      {&videoRects::dark, [](const Game& g) { return g.darkBG; }},
      {&videoRects::stats, [](const Game& g) { return g.showStats; }},
  };
  for (const sw& s : switches) {
    const bool before = s.value(r.g);
    r.click(r.rows().*s.row);
    EXPECT_NE(s.value(r.g), before);
  }
  // Keyboard: the focus list skips the dropdowns; Fullscreen, exhaust, then Enter.
  r.in.OnCursor(2, 2);
  r.g.menuFocus = 0;
  r.key(Key::Down);
  r.key(Key::Enter);
  EXPECT_TRUE(r.g.otherExhaust) << "flipped back by the keyboard";
  EXPECT_EQ(r.commands().size(), 0u) << "the page sends nothing";

  // A press anywhere closes an open list and nothing more; the next click on back goes back.
  r.click(r.rows().res);
  ASSERT_EQ(r.g.openMenuDD, "video:res");
  r.click(r.rows().back);
  EXPECT_TRUE(r.g.openMenuDD.empty());
  EXPECT_EQ(r.g.menuPage, kPageVideo);
  r.click(r.rows().back);
  EXPECT_EQ(r.g.menuPage, kPageMain);
}

// The open resolution list lies over the page's switches: one opaque backing under it, drawn
// after them, covers the gaps between its options too.
TEST(VideoPage, TheOpenListHidesTheSwitchesUnderItsGaps) {
  VideoRig r;
  r.click(r.rows().res);
  ASSERT_EQ(r.g.openMenuDD, "video:res");
  r.draw();
  const std::vector<Rect> opts = ui::ddOptionRects(r.rows().res, 9, 720);
  const Rect& gapOver = opts[4];  // options 4 and 5 lie over the exhaust switch's row
  const int gapY = gapOver.MaxY + 1;
  size_t lastSwitch = 0, backing = 0;
  const auto& calls = r.rec.Calls();
  for (size_t i = 0; i < calls.size(); i++) {
    const platform::Call& c = calls[i];
    if (c.Op == platform::CallOp::FillCircle) lastSwitch = i;
    if (c.Op == platform::CallOp::FillRect && c.Col.A == 255 && c.Args[0] <= gapOver.MinX &&
        c.Args[0] + c.Args[2] >= gapOver.MaxX && c.Args[1] <= gapY && c.Args[1] + c.Args[3] > gapY) {
      backing = i;
    }
  }
  ASSERT_GT(lastSwitch, 0u);
  EXPECT_GT(backing, lastSwitch) << "nothing opaque covers the gap under option 4 after the switches";
}

}  // namespace
}  // namespace render::menutest
