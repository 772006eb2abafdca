// The HUD's layout at the window sizes the game opens: no panel covers another, each lies in the
// view, and the usual places are kept where they fit.
#include "render/hud/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace render::hud {
namespace {

constexpr const char* kNames[] = {"bar",  "weapon", "stats", "board", "minimap", "overlay", "mode", "banner",
                                  "notice", "command", "tip", "kill", "chat", "compose", "hint"};

// The longest tip the game shows.
constexpr std::string_view kTip = "Afterburner drains energy fast, and energy is your health. Keep an eye on the bar.";

// A busy frame: the performance overlay, a full kill feed, more chat than fits, a line being
// typed, the mode line with its status, and the largest hull's bar (three times 1,150 energy).
scene busy(int w, int h) {
  scene s;
  s.viewW = w;
  s.viewH = h;
  s.maxEnergy = 3450;
  s.overlay = true;
  s.modeRows = 2;
  s.modeChars = 24;
  s.killLines = 6;
  s.chatRows = 12;
  s.composing = true;
  return s;
}

// Everything at once: the busy frame with a finished game's banner, a notice and the tip.
scene everything(int w, int h, bool command) {
  scene s = busy(w, h);
  s.bannerW = 300;
  s.bannerH = 86;
  s.noticeChars = 24;
  s.tip = kTip;
  if (command) {
    s.composing = false;
    s.commandChars = 130;
  }
  return s;
}

// "" when no two areas share a pixel and each lies in the view, else which do not.
std::string faults(const scene& s) {
  const layout L = layOut(s);
  const std::vector<area> all = L.all();
  std::string out;
  for (size_t i = 0; i < all.size(); i++) {
    const area& a = all[i];
    if (!a.empty() && (a.x < 0 || a.y < 0 || a.right() > s.viewW || a.bottom() > s.viewH)) {
      out += std::string(kNames[i]) + " leaves the view; ";
    }
    for (size_t j = i + 1; j < all.size(); j++) {
      if (a.overlaps(all[j])) out += std::string(kNames[i]) + " covers " + kNames[j] + "; ";
    }
  }
  return out;
}

struct size2 {
  int w, h;
};

TEST(HudLayout, NoPanelCoversAnotherAtTheSizesTheGameOpens) {
  for (size2 z : {size2{640, 360}, size2{1000, 560}, size2{1280, 720}, size2{3840, 2160}}) {
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    EXPECT_EQ(faults(busy(z.w, z.h)), "");
    EXPECT_EQ(faults(everything(z.w, z.h, false)), "");
    EXPECT_EQ(faults(everything(z.w, z.h, true)), "");
    // Chat and the kill feed still show in the smallest view.
    const layout L = layOut(busy(z.w, z.h));
    EXPECT_GE(L.chatRows, 2);
    EXPECT_GE(L.killRows, 1);
    EXPECT_GT(L.board.h, 22 + 17 + 15);
    EXPECT_GT(L.bar.w, 100);
  }
  // Every size between, as a resized window or -winw and -winh make them.
  for (int w = 640; w <= 3840; w += 53) {
    for (int h = 360; h <= 2160; h += 47) {
      for (bool overlay : {false, true}) {
        scene s = everything(w, h, (w + h) % 2 == 0);
        s.overlay = overlay;
        ASSERT_EQ(faults(s), "") << w << "x" << h << (overlay ? " with" : " without") << " the overlay";
        ASSERT_EQ(faults(busy(w, h)), "") << w << "x" << h;
      }
    }
  }
}

TEST(HudLayout, TheUsualPlacesAreKeptWhereTheyFit) {
  for (size2 z : {size2{1280, 720}, size2{1920, 1080}, size2{3840, 2160}}) {
    SCOPED_TRACE(std::to_string(z.w) + "x" + std::to_string(z.h));
    scene s = busy(z.w, z.h);
    s.maxEnergy = 1700;
    const layout L = layOut(s);
    EXPECT_EQ(L.weapon.x, 14);
    EXPECT_EQ(L.weapon.y, 14);
    EXPECT_EQ(L.stats.x, z.w - 214);
    EXPECT_EQ(L.board.y, 120);
    EXPECT_EQ(L.minimap.x, z.w - 298);
    EXPECT_EQ(L.minimap.y, z.h - 228);
    EXPECT_EQ(L.minimap.w, 280);
    EXPECT_EQ(L.overlay.y, z.h - 120);
    EXPECT_EQ(L.kill.y + 11, 240);
    EXPECT_EQ(L.chatBase, z.h - 152);
    EXPECT_EQ(L.mode.y + 11, 74);
    EXPECT_DOUBLE_EQ(L.barScale, 0.34);
  }
  // Where it fits, the bar is centred as well.
  scene s = busy(3840, 2160);
  s.maxEnergy = 1500;
  EXPECT_DOUBLE_EQ(layOut(s).barX, 1920 - 255);
  // Without the overlay, chat sits 60 px above the bottom.
  s.overlay = false;
  EXPECT_EQ(layOut(s).chatBase, 2160 - 60);
}

TEST(HudLayout, SmallViewsMoveAndShrinkPanels) {
  const layout L = layOut(busy(640, 360));
  // The bar goes above the weapon panel, the minimap shrinks to leave the scoreboard room.
  EXPECT_LE(L.bar.bottom(), L.weapon.y);
  EXPECT_LT(L.minimap.w, 280);
  EXPECT_GE(L.board.h, 22 + 17 + 15 + 15);
  EXPECT_LT(L.barScale, 0.34);
  // A bar longer than the room narrows: the fill never passes the frame.
  EXPECT_LE(L.barX + L.barScale * 3450, L.bar.right() - 3 + 1e-9);
}

TEST(HudLayout, RowsWrapAtBlanksAndInsideWordsTooLongForARow) {
  struct tc {
    std::string_view in;
    int max;
    std::vector<std::string_view> want;
  } cases[] = {
      {"", 5, {}},
      {"short", 10, {"short"}},
      {"exactly10!", 10, {"exactly10!"}},
      {"two words here", 9, {"two words", "here"}},
      {"abcdefghij", 4, {"abcd", "efgh", "ij"}},
      {"ab cdefghij", 4, {"ab", "cdef", "ghij"}},
      {"p0: xxxxxxxxxx", 8, {"p0: xxxx", "xxxxxx"}},  // no row for a short word alone
      {"äöü äöü", 3, {"äöü", "äöü"}},
  };
  for (const tc& c : cases) EXPECT_EQ(wrapRows(c.in, c.max), c.want) << c.in;
  EXPECT_EQ(tailChars("Say: hello_", 6), "hello_");
  EXPECT_EQ(tailChars("äbc", 2), "bc");
  EXPECT_EQ(headChars("äbc", 2), "äb");
  EXPECT_EQ(headChars("abc", 9), "abc");
}

}  // namespace
}  // namespace render::hud
