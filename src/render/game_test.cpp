// The game object's tick and frame: a local match over the in-process pipe, the order of one
// update, overlays, the camera, the screenshot and the sprite pop, on the recording back end.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "base/files.h"
#include "base/utf8.h"
#include "client/client.h"
#include "platform/input.h"
#include "platform/recorder.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/game_fixture_test.h"
#include "server/single.h"

namespace render {
namespace {

using platform::Key;

// Walks one match through title card, flight and open menu, told apart by the pump: under the card
// it is not called at all, in flight it gets a full step, and under the menu it is called with 0.
TEST(GameLocal, TitleCardHoldsThenKeysFlyTheShipAndTheMenuFreezesTheMatch) {
  Local l = Local::Make();
  // The pump captures the address of l, so it is made only after Make has returned and l has its
  // final place; l must not be moved while g can still call it.
  auto g = Game::New(l.cl.get(), l.countingPump());
  g->muted = true;
  std::vector<sim::Input> recorded;
  g->SetInputRecorder([&](const sim::Input& in) { recorded.push_back(in); });
  ASSERT_TRUE(g->titleScreen);
  EXPECT_EQ(g->phase, 0);
  EXPECT_EQ(g->playerID, l.cl->MyID());

  Keys keys;
  keys.tick(*g);
  EXPECT_TRUE(l.pumped.empty()) << "nothing advances under the title card";
  keys.press(Key::Space);
  keys.tick(*g);
  EXPECT_FALSE(g->titleScreen);
  EXPECT_TRUE(l.pumped.empty()) << "the key that hides the card does not step the match";
  keys.release(Key::Space);

  const sim::Vec2 start = g->playerShip()->Pos;
  keys.press(Key::Up);
  for (int i = 0; i < 60; i++) keys.tick(*g);
  // An ASSERT, since back() on an empty vector just below would be undefined. One input is
  // recorded per tick.
  ASSERT_EQ(recorded.size(), 60u);
  EXPECT_TRUE(recorded.back().Thrust);
  // The doubles are compared exactly, so each update must pass the fixed step 1.0 / 120 and not a
  // measured time. Sixty ticks make half a second of match.
  EXPECT_EQ(l.pumped, std::vector<double>(60, 1.0 / 120));
  EXPECT_GT(g->playerShip()->Pos.Sub(start).Len(), 1.0);
  keys.release(Key::Up);

  // The open menu pumps with 0 and sends or records nothing.
  keys.press(Key::Escape);
  keys.tick(*g);
  keys.release(Key::Escape);
  keys.tick(*g);
  ASSERT_TRUE(g->menuOpen);
  EXPECT_EQ(l.pumped.back(), 0);
  // Both menu ticks pumped 0: the one that saw Escape go down and the one that saw it come up. The
  // menu therefore stops the match in the same update that opens it.
  EXPECT_EQ(l.pumped[l.pumped.size() - 2], 0);
  EXPECT_EQ(recorded.size(), 60u);
}

TEST(GameUpdate, EscapeStepsBackOneLayerAtATime) {
  Game g;
  Keys keys;
  g.muted = true;
  // Each press is followed by a tick with the key up, so the next press is a new one.
  auto esc = [&] {
    keys.press(Key::Escape);
    keys.tick(g);
    keys.release(Key::Escape);
    keys.tick(g);
  };
  esc();
  ASSERT_TRUE(g.menuOpen);
  // Sets up three layers by hand: an open dropdown, on a page other than 0, inside the open menu.
  // Each later Escape must remove just the outermost one left.
  g.menuPage = 3;
  g.openMenuDD = "res";
  g.staged["Gun"] = 2;
  esc();  // closes the dropdown only; staged picks stay
  EXPECT_TRUE(g.openMenuDD.empty());
  EXPECT_EQ(g.menuPage, 3);
  EXPECT_EQ(g.staged.size(), 1u);
  esc();  // back to page 0, picks cleared
  EXPECT_EQ(g.menuPage, 0);
  EXPECT_TRUE(g.staged.empty());
  EXPECT_TRUE(g.menuOpen);
  // Not done through esc(), because the checks need the state between the press tick and the
  // release tick: prevMenuOpen trails menuOpen by one update.
  keys.press(Key::Escape);
  keys.tick(g);
  EXPECT_FALSE(g.menuOpen);
  EXPECT_TRUE(g.prevMenuOpen);  // the exit sound plays on the next tick
  keys.release(Key::Escape);
  keys.tick(g);
  EXPECT_FALSE(g.prevMenuOpen);
}

TEST(GameUpdate, ChatLineOpensWithoutAdvancingAndEscapeOnlyCancelsIt) {
  Game g;
  g.muted = true;
  int pumps = 0;
  g.pump = [&](double) { pumps++; };
  Keys keys;
  keys.press(Key::Enter);
  keys.tick(g);
  keys.release(Key::Enter);
  EXPECT_TRUE(g.chatTyping);
  // Opening the chat line skips the pump entirely, unlike the menu, which calls it with 0.
  EXPECT_EQ(pumps, 0);
  std::u32string typed = U"h\x01\u00e9";
  typed += std::u32string(200, U'x');
  keys.type(typed);
  keys.tick(g);
  EXPECT_EQ(base::RuneCount(g.chatInput), 120u);
  // substr counts bytes, so h and é together take three. The text directly after h shows that \x01
  // left nothing behind.
  EXPECT_EQ(g.chatInput.substr(0, 3), "h\xc3\xa9");
  keys.press(Key::Backspace);
  keys.tick(g);
  keys.release(Key::Backspace);
  EXPECT_EQ(base::RuneCount(g.chatInput), 119u);
  keys.press(Key::Escape);
  keys.tick(g);
  keys.release(Key::Escape);
  EXPECT_FALSE(g.chatTyping);
  EXPECT_FALSE(g.menuOpen);
}

// A key and a Backspace that fall in one update edit the chat line in the order they were pressed.
TEST(GameUpdate, ChatLineEditsInTheOrderTyped) {
  struct Row {
    const char* events;  // '<' is a Backspace press and release, anything else a typed character
    // The first two rows hold the same keys in a different order. "gg<9" goes g, gg, g, g9;
    // applying all characters before the Backspaces would give gg for both. "<<a" shows that
    // Backspace on an empty line does nothing.
    const char* after;
  } rows[] = {{"gg9<", "gg"}, {"gg<9", "g9"}, {"<<a", "a"}, {"a<b<c", "c"}};
  for (const Row& row : rows) {
    Game g;
    g.muted = true;
    g.pump = [](double) {};
    Keys keys;
    keys.press(Key::Enter);
    keys.tick(g);
    keys.release(Key::Enter);
    for (const char* e = row.events; *e; e++) {
      if (*e == '<') {
        // Press and release both come before the next tick, so a whole row of events is waiting
        // when the update runs.
        keys.press(Key::Backspace);
        keys.release(Key::Backspace);
      } else {
        keys.type(std::u32string(1, static_cast<char32_t>(*e)));
      }
    }
    keys.tick(g);
    keys.tick(g);  // the queued Backspace edges show later and edit nothing more
    EXPECT_EQ(g.chatInput, row.after) << row.events;
  }
}

TEST(GameUpdate, SlashCommandsShowTheirNotices) {
  struct Case {
    std::string line, notice;
  };
  // The command name matches in any letter case, and a missing password brings the usage text.
  // With a password there is no local notice, and neither is there for plain chat.
  for (const Case& c : {Case{"/admin", "USAGE: /admin <password>"}, Case{"/ADMIN   ", "USAGE: /admin <password>"},
                        Case{"/AdMiN hunter2", ""}, Case{"/", "UNKNOWN COMMAND"}, Case{"/kick bob", "UNKNOWN COMMAND"},
                        Case{"hello", ""}}) {
    Game g;
    // The line is trimmed first, so "/ADMIN" with trailing spaces arrives without an argument, the
    // same as "/admin".
    g.sendChatLine(std::string(base::TrimSpace(c.line)));
    EXPECT_EQ(g.noticeText, c.notice) << c.line;
    EXPECT_EQ(g.noticeTimer, c.notice.empty() ? 0 : 2) << c.line;
  }
}

TEST(GameUpdate, AgeingDropsExpiredLinesAndTrailsFollowTheSnapshot) {
  Game g;
  snapshot::World w;
  g.snap = &w;
  g.killFeed = {{"a", 0.005, {}}, {"b", 1, {}}};
  g.chatLog = {{"x", "y", false, 0.001}};
  g.shakeMag = 0.16;
  g.slotFlash["Gun"] = 0.004;
  // One step is about 0.0083, more than the 0.005, 0.001 and 0.004 left on the first kill line,
  // the chat line and the flash, so those entries are erased. The kill line with 1 left stays.
  g.ageCosmetics(1.0 / 120);
  ASSERT_EQ(g.killFeed.size(), 1u);
  EXPECT_EQ(g.killFeed[0].text, "b");
  EXPECT_TRUE(g.chatLog.empty());
  EXPECT_EQ(g.shakeMag, 0);
  EXPECT_TRUE(g.slotFlash.empty());

  snapshot::Bullet b;
  b.ID = 5;
  w.Bullets = {b};
  // A trail holds 16 points. After X has run from 0 to 19 the oldest four are gone, so at(0) is
  // the oldest point left, 4, and at(15) the newest, 19.
  for (int i = 0; i < 20; i++) {
    w.Bullets[0].Pos.X = i;
    g.updateBulletTrails();
  }
  ASSERT_NE(g.trailOf(5), nullptr);
  ASSERT_EQ(g.trailOf(5)->n, 16);
  EXPECT_EQ(g.trailOf(5)->at(15).X, 19);
  EXPECT_EQ(g.trailOf(5)->at(0).X, 4);
  // Far from the view a bullet keeps no trail.
  w.Bullets.push_back(b);
  w.Bullets[1].ID = 6;
  w.Bullets[1].Pos = {g.viewW + 5000, 0};
  g.updateBulletTrails();
  EXPECT_EQ(g.trailOf(6), nullptr);
  EXPECT_NE(g.trailOf(5), nullptr);
  // A bullet that is gone from the snapshot loses its trail at the next update, so trails do not
  // pile up.
  w.Bullets.clear();
  g.updateBulletTrails();
  EXPECT_TRUE(g.bulletTrails.empty());
}

TEST(GameUpdate, ServerBenchTakesControlAndUnbenchGivesItBack) {
  Game g;
  snapshot::World w;
  snapshot::Ship me;
  me.ID = 3;
  me.Benched = true;
  w.Ships = {me};
  w.Reindex();
  g.snap = &w;
  g.playerID = g.controlledID = g.focusID = 3;
  g.camX = 100;
  g.camY = 50;
  g.syncElimination();
  EXPECT_TRUE(g.eliminated);
  EXPECT_EQ(g.controlledID, 0u);
  EXPECT_TRUE(g.freeCam);
  // camX and camY are the view's top left corner, while camFreeX and camFreeY are its centre.
  // Adding half of the 1280 by 720 view keeps the picture still when the free camera takes over.
  EXPECT_EQ(g.camFreeX, 100 + 640);
  EXPECT_EQ(g.camFreeY, 50 + 360);
  w.Ships[0].Benched = false;
  g.syncElimination();
  EXPECT_FALSE(g.eliminated);
  EXPECT_EQ(g.controlledID, 3u);
  EXPECT_FALSE(g.freeCam);
  // Spectating by choice is not undone by the server.
  g.controlledID = 0;
  g.syncElimination();
  EXPECT_EQ(g.controlledID, 0u);
}

TEST(GameFrame, LayoutCapsTheRenderHeight) {
  struct Case {
    int cap, w, h, wantW, wantH;
  };
  // The width shrinks in proportion and is truncated: 1366 * 720 / 769 is 1278.96, giving 1278. A
  // window lower than the cap keeps its size, and a cap of 0 or below means no cap.
  for (const Case& c : {Case{720, 2560, 1440, 1280, 720}, Case{720, 1000, 600, 1000, 600}, Case{0, 1920, 1080, 1920, 1080},
                        Case{720, 1366, 769, 1278, 720}, Case{-5, 1920, 1080, 1920, 1080}}) {
    Game g;
    g.SetMaxRenderH(c.cap);
    EXPECT_EQ(g.Layout(c.w, c.h), (platform::Size{c.wantW, c.wantH}));
    EXPECT_EQ(g.viewW, c.wantW);
  }
}

TEST(GameFrame, CameraFollowsCentresSmallMapsAndShakesOnlyWhenFollowing) {
  Game g;
  snapshot::World w;
  snapshot::Ship s;
  s.ID = 1;
  s.Alive = true;
  s.Pos = {2000, 1500};
  w.Ships = {s};
  w.Reindex();
  g.snap = &w;
  g.playerID = g.focusID = 1;
  g.mapInfo.Width = 4000;
  g.mapInfo.Height = 3000;
  g.updateCamera();
  EXPECT_EQ(g.camX, 2000 - 640);
  EXPECT_EQ(g.camY, 1500 - 360);
  g.mapInfo.Width = 800;  // narrower than the view: centred, a negative camera
  g.updateCamera();
  EXPECT_EQ(g.camX, (800 - 1280) / 2.0);
  // The blast is right on the followed ship, at distance 0, and gives a shake of 16.
  g.addBombShake({2000, 1500}, 100);
  EXPECT_EQ(g.shakeMag, 16);
  g.updateCamera();
  EXPECT_NE(g.camX, (800 - 1280) / 2.0);
  g.freeCam = true;
  g.camFreeX = 400;
  g.camFreeY = 1500;
  g.updateCamera();
  // Exactly the centred value of -240 again, although the blast shook the camera one update
  // earlier: the free camera adds no shake offset.
  EXPECT_EQ(g.camX, (800 - 1280) / 2.0);
  // A blast far away does not shake, nor does one without a ship to follow.
  Game far;
  far.snap = &w;
  far.playerID = 1;
  // Uses a new Game, because the shake already set in g would hide the result.
  far.addBombShake({2000 + 380, 1500}, 100);
  EXPECT_EQ(far.shakeMag, 0);
}

TEST(GameFrame, WarpInPopScalesAndFadesTheSprite) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  Game g;
  snapshot::Ship s;
  s.ID = 9;
  s.HullType = "warbird";
  s.Stats.Radius = 16;
  s.Pos = {100, 100};
  platform::Image screen = platform::NewImage(200, 200);
  struct Case {
    double timer, scale, alpha;
  };
  // The timer runs down from 0.28. At a third of it, progress p is 2/3 and the scale is 0.4 + 0.6
  // * p * (2 - p), about 0.933. The growth slows towards the end, and the sprite is already opaque
  // by then.
  for (const Case& c : {Case{0.28, 0.4, 0}, Case{0.28 / 3, 0.4 + 0.6 * (2.0 / 3) * (4.0 / 3), 1}, Case{0, 1, 1}}) {
    g.spawnTimer[9] = c.timer;
    rec.Reset();
    g.drawShipSprite(screen, s, freqColor(0));
    // The sprite is the last call recorded, so anything drawn before it does not matter here.
    const platform::Call& d = rec.Calls().back();
    ASSERT_EQ(d.Op, platform::CallOp::DrawImage);
    EXPECT_EQ(d.SrcBounds.W(), 64);
    EXPECT_NEAR(d.ImageOpts.Geo.A, c.scale, 1e-9) << c.timer;
    EXPECT_NEAR(d.ImageOpts.Scale.A, c.alpha, 1e-6) << c.timer;
  }
}

TEST(GameFrame, ShipsDrawFlamesThenGlowsThenHullsThenNames) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  Game g;
  snapshot::World w;
  for (uint64_t id : {1, 2}) {
    snapshot::Ship s;
    s.ID = id;
    s.Alive = true;
    s.HullType = "javelin";
    // Only the first ship has a pilot name, so only that one can get a name tag.
    s.Pilot = id == 1 ? "Ace" : "";
    s.Stats.Radius = 14;
    s.Pos = {300.0 + 100 * static_cast<double>(id), 300};
    s.Control.Thrust = true;
    w.Ships.push_back(s);
  }
  w.Reindex();
  g.snap = &w;
  g.playerID = g.focusID = 1;
  g.mapInfo.Width = 2000;
  g.mapInfo.Height = 2000;
  g.mapR = NewMapRenderer(g.mapInfo, &g.rng);
  // Keeps the stars' own draws out of the recorded order.
  g.mapR.HideStars(true);
  platform::Image screen = platform::NewImage(1280, 720);
  g.Draw(screen);
  std::string order;
  for (const auto& c : rec.Calls()) {
    // Draws into other images are skipped; only what lands on the screen itself counts.
    if (c.Dst != screen.ID()) continue;
    // The size is tested first, so Vertices[0] is read only when it exists.
    if (c.Op == platform::CallOp::DrawTriangles && c.Vertices.size() >= 3 && c.Vertices[0].R == 1) order += 'f';
    if (c.Op == platform::CallOp::FillCircle && c.Col.R == 255 && c.Col.G == 180) order += 'g';
    if (c.Op == platform::CallOp::DrawImage) order += 's';
    if (c.Op == platform::CallOp::DrawText) {
      order += 'n';
      break;  // the overlays come after the ships
    }
  }
  // Two flames (outer and inner) per ship, one glow each, two sprites, one name (no pilot, no tag).
  EXPECT_EQ(order, "ffffggssn");
  EXPECT_EQ(g.tick, 1);
  EXPECT_EQ(rec.Calls().front().Op, platform::CallOp::FillRect);
}

TEST(GameFrame, ShipNamesAreCentredByCharacters) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  Game g;
  platform::Image screen = platform::NewImage(400, 400);
  snapshot::Ship s;
  s.Alive = true;
  s.Pos = {200, 200};
  s.Stats.Radius = 14;
  struct Case {
    const char* pilot;
    int x;
  };
  // Left end at x - 3.5 per character, truncated: "Zoë" and "Ωμέγα" count their letters.
  for (const Case& c : {Case{"Ace", 189}, Case{"Zo\u00eb", 189}, Case{"\u03a9\u03bc\u03ad\u03b3\u03b1", 182},
                        Case{"\U0001F680", 196}}) {
    rec.Reset();
    s.Pilot = c.pilot;
    g.drawShipName(screen, s);
    ASSERT_EQ(rec.Calls().size(), 1u) << c.pilot;
    EXPECT_EQ(rec.Calls()[0].Args[0], c.x) << c.pilot;
    EXPECT_EQ(rec.Calls()[0].Args[1], 200 - 14 - 12) << c.pilot;
  }
}

TEST(GameFrame, ScreenshotAfterNFramesEndsTheRunOnce) {
  platform::Recorder rec;
  platform::ScopedRenderer scope(&rec);
  const std::string dir = testing::TempDir();
  struct Case {
    std::string path;
    bool written;
  };
  // The second path lies in a directory that does not exist, so the write fails. The run must
  // still end, or an automated run would never stop.
  for (const Case& c : {Case{dir + "/shot.png", true}, Case{dir + "/no/such/dir/shot.png", false}}) {
    // Removes a picture left by an earlier run, which would break the check that nothing is
    // written before the third frame.
    std::remove(c.path.c_str());
    Game g;
    int hooks = 0;
    g.SetShutdownHook([&] { hooks++; });
    g.EnableScreenshot(c.path, 3);
    EXPECT_TRUE(g.muted);
    platform::Image screen = platform::NewImage(64, 32);
    screen.Fill(Color{10, 20, 30, 255});
    g.maybeCaptureScreenshot(screen);
    g.maybeCaptureScreenshot(screen);
    EXPECT_FALSE(g.shouldQuit);
    EXPECT_FALSE(base::FileExists(c.path));
    g.maybeCaptureScreenshot(screen);
    EXPECT_TRUE(g.shouldQuit);
    EXPECT_EQ(base::FileExists(c.path), c.written) << c.path;
    EXPECT_EQ(g.Update().error().Text(), platform::Termination().Text());
    g.Shutdown();
    // Checked after both the ending Update and Shutdown, so a hook run by each of them would count
    // 2.
    EXPECT_EQ(hooks, 1);
    if (c.written) {
      auto bytes = base::ReadFile(c.path, 1 << 20);
      ASSERT_TRUE(bytes.ok());
      auto r = platform::DecodePNG(*bytes);
      ASSERT_TRUE(r.ok());
      // PNG is lossless, so the pixel must come back exactly as it was filled.
      EXPECT_EQ(r->At(5, 5), (Color{10, 20, 30, 255}));
    }
  }
}

}  // namespace
}  // namespace render
