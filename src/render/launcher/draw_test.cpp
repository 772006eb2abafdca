#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <optional>

#include "base/utf8.h"
#include "platform/glow.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "render/launcher/text.h"
#include "render/launcher/wordmark.h"
#include "transport/address.h"
#include "ui/hit.h"

namespace render {
namespace {

using platform::CallOp;

const std::string kEllipsis = "\xE2\x80\xA6";

struct Drawing : ::testing::Test {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Input in;
  platform::ScopedInput inScope{&in};
  platform::Image screen = platform::NewImage(1280, 720);
  std::shared_ptr<Launcher> hooks = std::make_shared<Launcher>();
  std::unique_ptr<Game> g;
  Drawing() {
    hooks->StartHost = [](const HostOptions&) { return std::make_shared<startChan>(); };
    hooks->TokenPath = "/cfg/vexal/tokens.json";
    g = Game::NewLauncher(hooks);
    g->muted = true;
    ui::setDialogOpen(false);
    (void)platform::GlowImage();
  }
  void cursor(int x, int y) {
    in.OnCursor(x, y);
    in.BeginTick();
  }
  // Every whole text drawn onto the screen in the last frame.
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Dst == screen.ID()) out.push_back(c.Text);
    }
    return out;
  }
  bool drew(const std::string& t) {
    for (const std::string& s : texts()) {
      if (s == t) return true;
    }
    return false;
  }
  const platform::Call* textCall(const std::string& t) {
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Text == t) return &c;
    }
    return nullptr;
  }
  void frame() {
    rec.Reset();
    g->drawLauncher(screen);
  }
};

TEST(LauncherText, ShortenedForms) {
  EXPECT_EQ(keepTail("abcdef", 4), kEllipsis + "def");
  EXPECT_EQ(keepTail("abcd", 4), "abcd");
  EXPECT_EQ(trimToWidth("KING OF THE HILL", 12 + 7 * 5), "KING" + kEllipsis);
  EXPECT_EQ(trimToWidth("KING", 12 + 7), "K");
  EXPECT_EQ(trimToWidth("KING", 12), "KING");  // no room at all: unchanged
  EXPECT_EQ(maskToken("s3cr3t-token"), "s3cr" + kEllipsis);
  EXPECT_EQ(maskToken(""), "");
}

TEST(LauncherText, FontOptionsWrapBothWays) {
  for (auto [opt, name] : {std::pair<int, const char*>{4, "Bold Italic"}, {12, "Bold Italic"}, {-4, "Bold Italic"},
                           {-1, "Mono Bold"}, {9, "Regular"}}) {
    const launcherFont f = launcherFontFace(opt);
    EXPECT_EQ(f.name, name) << opt;
    EXPECT_TRUE(f.face.has_value()) << opt;
  }
}

TEST_F(Drawing, WordmarkGlowsOnTheBeatAndReflects) {
  g->setLauncherStyle("arcade");
  g->tick = 110 / 4 - 1;  // the frame's own tick lands on a quarter beat: the glow peaks
  frame();
  ASSERT_TRUE(g->lcTitle.Valid());
  const int w = g->lcTitle.Width(), h = g->lcTitle.Height();
  // The glow over the wordmark: centred on the column, 0.55 of its width, full strength.
  bool glow = false;
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op != CallOp::DrawImage || c.Src != platform::GlowImage().ID()) continue;
    const double r = c.ImageOpts.Geo.A * platform::GlowImage().Width() / 2;
    if (std::abs(r - 0.55 * w) < 1e-6) {
      glow = true;
      EXPECT_NEAR(c.ImageOpts.Scale.A, g->lcStyle.titleGlow * (0.3 * std::sin(2 * M_PI * 27.0 / 110) + 0.7), 1e-5);
      EXPECT_NEAR(c.ImageOpts.Geo.TX + r, 640, 1e-6);
    }
  }
  EXPECT_TRUE(glow);
  const platform::Call* refl = nullptr;
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::DrawTriangles && c.Src == g->lcTitle.ID()) refl = &c;
  }
  ASSERT_NE(refl, nullptr);
  ASSERT_EQ(refl->Vertices.size(), 4u);
  const int top = 360 - 200 + h;
  EXPECT_EQ(refl->Vertices[0].DstY, top);
  EXPECT_FLOAT_EQ(refl->Vertices[2].DstY, top + 0.7f * h);
  EXPECT_EQ(refl->Vertices[0].SrcY, h);  // the source runs up from the bottom row
  EXPECT_FLOAT_EQ(refl->Vertices[2].SrcY, h - 0.7f * h);
  EXPECT_FLOAT_EQ(refl->Vertices[0].A, 0.38f);
  EXPECT_EQ(refl->Vertices[3].A, 0);
  EXPECT_EQ(refl->Vertices[1].DstX - refl->Vertices[0].DstX, w);

  // A theme without glow draws none; a style change rebuilds the wordmark in its accent.
  const int oldID = g->lcTitle.ID();
  g->lcStyle.titleGlow = 0;
  frame();
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::DrawImage && c.Src == platform::GlowImage().ID()) {
      EXPECT_NE(c.ImageOpts.Geo.A * platform::GlowImage().Width() / 2, 0.55 * w);
    }
  }
  g->setLauncherStyle("nebula");
  frame();
  EXPECT_NE(g->lcTitle.ID(), oldID);
  bool tinted = false;
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::DrawText && c.Dst == g->lcTitle.ID()) tinted = tinted || c.Col == g->lcStyle.accent;
  }
  EXPECT_TRUE(tinted);
}

TEST_F(Drawing, PendingWorkShowsOnlyTheLoadingScreen) {
  g->lcStartCh = std::make_shared<startChan>();
  frame();
  EXPECT_TRUE(drew("Launching single player ..."));
  EXPECT_TRUE(drew("Building the arena, just a moment."));
  EXPECT_TRUE(drew("Press ESC to cancel"));
  EXPECT_FALSE(drew(g->lcSlogan));
  g->lcLoadingMsg = "Starting LAN host ...";
  frame();
  EXPECT_TRUE(drew("Building the arena and opening the LAN port."));
  g->lcStartCh.reset();
  g->lcConnectCh = std::make_shared<startChan>();
  g->lcConnectAddr = "10.0.0.2:7000";
  g->lcPage = 3;
  frame();
  EXPECT_TRUE(drew("Connecting to 10.0.0.2:7000 ..."));
  EXPECT_TRUE(drew("Reaching the server. This can take a few seconds on a slow link."));
  EXPECT_FALSE(drew("H O S T   L A N   G A M E"));
  // Until then the bar's highlight crosses it; once the answer's length is known, the bar fills
  // from its left end with how much of it has come, as the line says, and stays still.
  const int cx = static_cast<int>(g->viewW) / 2, barTop = static_cast<int>(g->viewH) / 2 + 44;
  auto barFill = [&]() -> std::optional<platform::Rect> {
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op == CallOp::FillRect && c.Col == g->lcStyle.accent && static_cast<int>(c.Args[1]) == barTop) {
        return platform::Rect{static_cast<int>(c.Args[0]), barTop, static_cast<int>(c.Args[0] + c.Args[2]),
                              barTop + static_cast<int>(c.Args[3])};
      }
    }
    return std::nullopt;
  };
  g->tick = 34;  // half-way through a crossing
  frame();
  ASSERT_TRUE(barFill());
  EXPECT_GT(barFill()->MinX, cx - 140);
  const struct {
    uint64_t have, of;
    const char* line;
    int filled;  // of the bar's 280 pixels
  } arriving[] = {
      {3'149'000, 20'100'000, "Receiving the map: 3.1 of 20.1 MB.", 43},
      {2'900'000, 4'700'000, "Receiving the map: 2.9 of 4.7 MB.", 172},
      {20'100'000, 20'100'000, "Receiving the map: 20.1 of 20.1 MB.", 280},
      {0, 1'000'000, "Receiving the map: 0.0 of 1.0 MB.", 0},
      {12'345, 48'001, "Receiving the map: 12 of 49 kB.", 72},
      {60'000, 48'001, "Receiving the map: 48 of 49 kB.", 280},  // never past its end
  };
  for (const auto& a : arriving) {
    SCOPED_TRACE(a.line);
    g->lcConnectCh->Progress.Announced = a.of;
    g->lcConnectCh->Progress.Received = a.have;
    for (int64_t t : {0, 34, 50}) {
      g->tick = t;
      frame();
      EXPECT_TRUE(drew("Connecting to 10.0.0.2:7000 ..."));
      EXPECT_TRUE(drew(a.line));
      const std::optional<platform::Rect> fill = barFill();
      if (a.filled == 0) {
        EXPECT_FALSE(fill);
        continue;
      }
      ASSERT_TRUE(fill);
      EXPECT_EQ(fill->MinX, cx - 140);
      EXPECT_EQ(fill->W(), a.filled);
      EXPECT_EQ(fill->H(), 6);
    }
  }

  // Asking again for a pilot the host still flies: words for the case of the last refusal.
  g->lcConnectCh.reset();
  g->lcFlying.until = flyingRetry::clock::now() + std::chrono::seconds(30);
  frame();
  EXPECT_TRUE(drew("Your pilot is still flying on 10.0.0.2:7000 ..."));
  g->lcFlying.closing = true;
  frame();
  EXPECT_TRUE(drew("The host is still saving your last game: trying again ..."));
  EXPECT_TRUE(drew("Your pilot joins once the host has saved it, in a moment. Trying again for 30 s."));
  for (const std::string& t : texts()) EXPECT_EQ(t.find("close"), std::string::npos) << t;
  // The ask made again was let in: its map arriving shows as for any join.
  g->lcConnectCh = std::make_shared<startChan>();
  frame();
  EXPECT_TRUE(drew("The host is still saving your last game: trying again ..."));
  g->lcConnectCh->Progress.Announced = 4'700'000;
  g->lcConnectCh->Progress.Received = 2'900'000;
  frame();
  EXPECT_TRUE(drew("Connecting to 10.0.0.2:7000 ..."));
  EXPECT_TRUE(drew("Receiving the map: 2.9 of 4.7 MB."));
  EXPECT_FALSE(drew("The host is still saving your last game: trying again ..."));
  ASSERT_TRUE(barFill());
  EXPECT_EQ(barFill()->W(), 172);
}

TEST_F(Drawing, HomeColumnFollowsTheTheme) {
  frame();
  ASSERT_NE(textCall(g->lcSlogan), nullptr);
  const int centred = static_cast<int>(textCall(g->lcSlogan)->Args[0]);
  g->setLauncherStyle("hangar");
  g->lcError = "oops";
  frame();
  const int shift = static_cast<int>(-0.24 * 1280);
  EXPECT_EQ(static_cast<int>(textCall(g->lcSlogan)->Args[0]), centred + shift);
  EXPECT_EQ(static_cast<int>(textCall("oops")->Args[0]), 640 + shift - 14);
  EXPECT_EQ(static_cast<int>(textCall("oops")->Args[1]), 360 + 182 + 30);
}

TEST_F(Drawing, ConnectPageMasksTheTokenAndShowsWhereItIsStored) {
  for (int page : {2, 7}) {
    g->lcPage = page;
    g->lcToken = "s3cr3t-token-value";
    g->lcFocus = 0;
    frame();
    EXPECT_TRUE(drew("s3cr" + kEllipsis)) << page;
    EXPECT_TRUE(drew("Stored at /cfg/vexal/tokens.json"));
    EXPECT_TRUE(drew("SERVER"));
    for (const std::string& t : texts()) EXPECT_EQ(t.find("s3cr3t"), std::string::npos) << t;
  }
  // While the field has the focus it shows a mark per character, so every edit shows and no
  // character is read off the screen.
  g->lcFocus = 3;
  g->tick = 59;
  frame();
  EXPECT_TRUE(drew(std::string(18, '*') + "_"));
  g->lcToken += "x";
  g->tick = 59;
  frame();
  EXPECT_TRUE(drew(std::string(19, '*') + "_"));
  for (const std::string& t : texts()) EXPECT_EQ(t.find("s3cr"), std::string::npos) << t;
  g->lcToken.clear();
  g->lcFocus = 1;
  g->lcAddr = "a-very-long-server-address.example.org:7000:and-then-some-more";
  frame();
  const int max = (420 - 20) / 7;
  EXPECT_TRUE(drew(kEllipsis + (g->lcAddr + "_").substr(g->lcAddr.size() + 1 - (max - 1))));
  EXPECT_TRUE(drew("(blank = new pilot)"));
}

// The NEW PILOT and FORGET questions show no words of an earlier try under them; once answered
// or cancelled, the page shows what is still true.
TEST_F(Drawing, AQuestionHidesTheLastTrysWords) {
  g->lcPage = 2;
  g->lcAddr = "127.0.0.1:7000";
  g->lcError = "launcher: join 127.0.0.1:7000: timed out";
  for (bool connect : {true, false}) {
    g->lcConfirmWipe = true;
    g->lcConfirmConnect = connect;
    frame();
    EXPECT_TRUE(drew(connect ? "Join 127.0.0.1:7000 as a new pilot?" : "Forget saved pilot for 127.0.0.1:7000?"));
    EXPECT_FALSE(drew(g->lcError)) << connect;
  }
  g->lcConfirmWipe = g->lcConfirmConnect = false;
  frame();
  EXPECT_TRUE(drew(g->lcError));
}

TEST_F(Drawing, EmptyFocusedFieldShowsASteadyCaret) {
  g->lcPage = 3;
  g->lcName.clear();
  g->lcFocus = 2;
  for (int64_t t : {0, 30, 59}) {
    g->tick = t;
    frame();
    EXPECT_TRUE(drew("_")) << t;
  }
}

TEST_F(Drawing, HostPageAdvertisesOnlyAPortItCanOpen) {
  g->lcPage = 3;
  g->lcHostIP = "192.0.2.2";
  // What START HOST would say instead, empty port included.
  const std::pair<const char*, const char*> refused[] = {{"99999", "Port must be between 1 and 65535."},
                                                         {"0", "Port must be between 1 and 65535."},
                                                         {"65536", "Port must be between 1 and 65535."},
                                                         {"", "Enter a port (1-65535)."},
                                                         {" ", "Enter a port (1-65535)."}};
  const platform::Rect box = g->launcherLayout().hostPort;
  for (const auto& [port, line] : refused) {
    g->lcHostPort = port;
    frame();
    EXPECT_TRUE(drew(line)) << port;
    for (const std::string& t : texts()) EXPECT_EQ(t.find("Friends connect to"), std::string::npos) << t;
    // Nor does the port box, placeholder included, show a port that START HOST would not use.
    for (const platform::Call& c : rec.Calls()) {
      if (c.Op != CallOp::DrawText) continue;
      if (!ui::contains(box, static_cast<int>(c.Args[0]), static_cast<int>(c.Args[1]) - 1)) continue;
      EXPECT_FALSE(transport::ValidPort(std::string(base::TrimSpace(c.Text)))) << port << ": " << c.Text;
    }
  }
  g->lcHostPort = "65535";
  frame();
  EXPECT_TRUE(drew("Friends connect to  192.0.2.2:65535  via DIRECT CONNECT"));
  EXPECT_FALSE(drew("Port must be between 1 and 65535."));
}

TEST_F(Drawing, HostPageCyclesAndList) {
  g->lcPage = 3;
  g->lcHostMapIdx = 5;  // outside the (empty) map list
  g->lcHostIP = "192.168.1.9";
  g->lcHostPort = " 7123 ";
  const lcLayout l = g->launcherLayout();
  cursor((l.hostModeCycle.MinX + l.hostModeCycle.MaxX) / 2, l.hostModeCycle.MinY + 5);
  frame();
  EXPECT_TRUE(drew("Default"));
  EXPECT_TRUE(drew("FREE FOR ALL"));
  EXPECT_TRUE(drew("Friends connect to  192.168.1.9:7123  via DIRECT CONNECT"));
  // Over the middle of a cycle neither of its chips is lit.
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::FillRect) {
      EXPECT_NE(c.Col, (Color{60, 100, 156, 255}));
    }
  }
  cursor(l.hostModeCycle.MaxX - 3, l.hostModeCycle.MinY + 5);
  frame();
  // The chips of the MODE cycle: the right one lit, the left one not.
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op != CallOp::DrawText || (c.Text != "<" && c.Text != ">")) continue;
    const int x = static_cast<int>(c.Args[0]), y = static_cast<int>(c.Args[1]);
    if (!ui::contains(l.hostModeCycle, x, y - 1)) continue;
    EXPECT_EQ(c.Col, (c.Text == ">" ? Color{215, 238, 255, 255} : Color{130, 150, 190, 255})) << c.Text;
  }

  // The 32-entry list on a short view: several columns, never left of x 12.
  g->viewH = 400;
  g->lcOpenCycle = 4;
  g->lcHostMax = 8;
  frame();
  int cells = 0, minX = 1 << 20;
  for (const platform::Call& c : rec.Calls()) {
    if (c.Op == CallOp::FillRect && (c.Col == Color{22, 26, 42, 252} || c.Col == Color{52, 120, 96, 252} ||
                                      c.Col == Color{60, 96, 150, 252})) {
      cells++;
      minX = std::min(minX, static_cast<int>(c.Args[0]));
    }
  }
  EXPECT_EQ(cells, 32);
  EXPECT_GE(minX, 12);
  EXPECT_TRUE(drew("32"));
}

TEST_F(Drawing, MultiplayerPageWithoutAPublicServer) {
  g->lcPage = 1;
  g->lcVer = "v0.1.4";
  frame();
  EXPECT_TRUE(drew("Vexal v0.1.4"));
  g->lcLatestVer = "v0.2.0";
  frame();
  EXPECT_TRUE(drew("Vexal v0.1.4  -  update available: v0.2.0"));
  EXPECT_EQ(textCall("Vexal v0.1.4  -  update available: v0.2.0")->Col, g->lcStyle.accent);
}

}  // namespace
}  // namespace render
