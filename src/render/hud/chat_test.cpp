// Chat: the received lines stacked upwards and fading, the compose line, and admin masking.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "render/hud/hud_fixture_test.h"

namespace render::hudtest {
namespace {

TEST(Chat, MaskAdminInput) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"/admin hunter2", "/admin *******"},
      {"/ADMIN a b", "/ADMIN * *"},
      {"/admin", "/admin"},
      {"/adminpw", "/admin**"},  // everything after the six characters
      {"/admi", "/admi"},
      {"hello /admin x", "hello /admin x"},  // a plain chat line is never masked
      {"/admin p\xc3\xa4ss", "/admin ****"},  // one star per character
  };
  for (const auto& c : cases) EXPECT_EQ(Game::maskAdminInput(c.in), c.out) << c.in;
}

TEST(Chat, ComposeLines) {
  Scene s;
  s.g.chatTyping = true;
  s.g.chatInput = "hi";
  s.draw([&](auto& d) { s.g.drawChat(d); });
  EXPECT_TRUE(textAt(s.text("Say: hi_"), 18, 720 - 60 + 22, Color{235, 240, 120, 255}));
  s.g.chatTeam = true;
  s.draw([&](auto& d) { s.g.drawChat(d); });
  EXPECT_NE(s.text("Team: hi_"), nullptr);

  s.g.chatInput = "/admin secret";
  s.draw([&](auto& d) { s.g.drawChat(d); });
  EXPECT_TRUE(textAt(s.text("COMMAND"), (1280 - 49) / 2, 346, Color{90, 165, 175, 255}));
  const std::string shown = "/admin ******_";
  EXPECT_TRUE(textAt(s.text(shown), (1280 - 7 * 14) / 2, 366, Color{140, 235, 240, 255}));
  for (const std::string& t : s.texts()) EXPECT_EQ(t.find("secret"), std::string::npos) << t;
}

TEST(Chat, LogNewestAtTheBottomFadingAndStoppingBelowTheKillFeed) {
  Scene s;
  s.g.viewH = 300;  // base 240: lines at 240, 220, ..., 140; 120 is not reached
  for (int i = 0; i < 8; i++) s.g.chatLog.push_back(chatMsg{"p" + std::to_string(i), "x", i == 7, 12});
  s.g.chatLog[6].life = 0.75;
  s.draw([&](auto& d) { s.g.drawChat(d); });
  const auto t = s.calls(CallOp::DrawText);
  ASSERT_EQ(t.size(), 6u);
  EXPECT_EQ(t[0].Text, "[team] p7: x");
  EXPECT_TRUE(textAt(&t[0], 18, 240, Color{150, 235, 170, 255}));
  EXPECT_TRUE(textAt(&t[1], 18, 220, Color{105, 110, 117, 127})) << "half way through its fade, premultiplied";
  EXPECT_EQ(t[5].Text, "p2: x");
  EXPECT_EQ(t[5].Args[1], 140);
}

// With the performance overlay on, chat moves up above it: no line of chat, received or being
// typed, is drawn under the overlay's panel, on any view from a small window to 4K.
TEST(Chat, NeverUnderThePerformanceOverlay) {
  const struct {
    int w, h;
  } views[] = {{640, 360}, {1000, 560}, {1280, 720}, {1366, 768}, {1920, 1080}, {3840, 2160}};
  for (const auto& v : views) {
    for (const std::string typed : {"hello there", "/admin secret"}) {
      SCOPED_TRACE(std::to_string(v.w) + " x " + std::to_string(v.h) + ", typing " + typed);
      Scene s;
      s.g.viewW = v.w;
      s.g.viewH = v.h;
      s.g.showStats = true;
      for (int i = 0; i < 8; i++) s.g.chatLog.push_back(chatMsg{"p" + std::to_string(i), std::string(60, 'x'), false, 12});
      s.g.chatTyping = true;
      s.g.chatInput = typed;
      s.draw([&](auto& d) { s.g.drawChat(d); });
      const std::vector<Call> chat = s.calls(CallOp::DrawText);
      // The line being typed always shows; all eight received lines do from 720 pixels up.
      EXPECT_NE(s.text(typed[0] == '/' ? "COMMAND" : "Say: hello there_"), nullptr);
      const size_t received = static_cast<size_t>(
          std::count_if(chat.begin(), chat.end(), [](const Call& c) { return c.Text.starts_with("p"); }));
      if (v.h >= 720) {
        EXPECT_EQ(received, 8u);
      }
      s.draw([&](auto& d) { s.g.drawStats(d, 1); });
      const std::vector<Call> panel = s.calls(CallOp::FillRect);
      ASSERT_FALSE(panel.empty());
      const float px = panel[0].Args[0], py = panel[0].Args[1], pw = panel[0].Args[2], ph = panel[0].Args[3];
      for (const Call& t : chat) {
        // A 7x13 line: 11 pixels above its baseline, 2 below, 7 a character.
        const float x = t.Args[0], top = t.Args[1] - 11, w = 7.0f * static_cast<float>(t.Text.size());
        const bool under = x < px + pw && x + w > px && top < py + ph && top + 13 > py;
        EXPECT_FALSE(under) << t.String();
      }
    }
  }
}

// Text takes premultiplied colours: a line that kept its full colour while its alpha fell would
// brighten towards white before it vanished. Every channel falls with the alpha, and the line
// ends at nothing.
TEST(Fades, ChatAndKillFeedLinesDarkenToNothing) {
  const struct {
    const char* name;
    bool feed, team;
    Color col;  // a kill-feed line's own colour
  } rows[] = {
      {"chat", false, false, {}},
      {"team chat", false, true, {}},
      {"kill feed", true, false, Color{102, 191, 255, 255}},
      {"kill feed below full alpha", true, false, Color{255, 210, 140, 200}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    Scene s;
    std::optional<Color> prev;
    for (int k = 200; k >= 0; k--) {
      // From before the fade (1.5 s for chat, 1.2 s for the feed) to its last moment.
      const double life = (row.feed ? 1.2 : 1.5) * 1.25 * k / 200 + 1e-4;
      if (row.feed) {
        s.g.killFeed = {killMsg{"a destroyed b", life, row.col}};
      } else {
        s.g.chatLog = {chatMsg{"p", "x", row.team, life}};
      }
      s.draw([&](auto& d) {
        s.g.drawChat(d);
        s.g.drawKillFeed(d);
      });
      const auto t = s.calls(CallOp::DrawText);
      ASSERT_EQ(t.size(), 1u) << life;
      const Color c = t[0].Col;
      const bool premultiplied = c.R <= c.A && c.G <= c.A && c.B <= c.A;
      const bool darker = !prev || (c.R <= prev->R && c.G <= prev->G && c.B <= prev->B && c.A <= prev->A);
      ASSERT_TRUE(premultiplied && darker) << "at " << life << " s drawn as " << t[0].String();
      prev = c;
    }
    EXPECT_EQ(*prev, (Color{0, 0, 0, 0})) << "at the end of its life";
  }
}

}  // namespace
}  // namespace render::hudtest
