// The launcher's less travelled paths, clicked and typed as a player gives them: Escape over an
// open option list or the FORGET PILOT overlay, Enter with no field focused, the MAX PLAYERS
// list, and a host start that fails.
#include <gtest/gtest.h>

#include "platform/recorder.h"
#include "render/menu/local_match_test.h"

namespace render {
namespace {

using menutest::Player;
using platform::CallOp;
using platform::Key;

// The launcher over hooks that count starts; a start answers only when the test sends.
struct Front {
  std::vector<HostOptions> hosts;
  std::vector<std::string> connects, wiped;
  std::shared_ptr<startChan> pending = std::make_shared<startChan>();
  platform::Recorder rec;  // for the frames the tests draw
  platform::ScopedRenderer scope{&rec};
  std::unique_ptr<Game> g;
  std::unique_ptr<Player> p;

  Front() {
    auto h = std::make_shared<Launcher>();
    h->StartHost = [this](const HostOptions& o) {
      hosts.push_back(o);
      return pending;
    };
    h->Connect = [this](const std::string& a, const std::string&, const std::string&) {
      connects.push_back(a);
      return pending;
    };
    h->LoadToken = [](const std::string& a) { return a == "localhost:7000" ? "T-1" : ""; };
    h->WipeToken = [this](const std::string& a) { wiped.push_back(a); };
    g = Game::NewLauncher(h);
    g->muted = true;
    ui::setDialogOpen(false);
    p = std::make_unique<Player>(g.get());
    p->tick();
  }
  lcLayout layout() const { return g->launcherLayout(); }
  // MULTIPLAYER, then HOST LAN GAME or DIRECT CONNECT.
  void openHost() {
    p->click(layout().homeMulti);
    p->click(layout().mpHost);
    ASSERT_EQ(g->lcPage, 3);
  }
  void openConnect() {
    p->click(layout().homeMulti);
    p->click(layout().mpDirect);
    ASSERT_EQ(g->lcPage, 2);
  }
  // A press and release over empty space: no field keeps the focus.
  void unfocus() {
    p->click({10, 10, 12, 12});
    ASSERT_EQ(g->lcFocus, 0);
  }
};

TEST(LauncherPaths, EscapeClosesOnlyTheOpenListOrTheOverlay) {
  struct Row {
    Rect lcLayout::*cycle;
    int list;
  };
  for (const Row& r : {Row{&lcLayout::hostMapCycle, 1}, Row{&lcLayout::hostModeCycle, 2},
                       Row{&lcLayout::hostBotsCycle, 3}, Row{&lcLayout::hostMaxCycle, 4}}) {
    SCOPED_TRACE(r.list);
    Front f;
    f.g->lcHostMaps = {{"Default", ""}, {"Small", "smallmap"}};
    f.openHost();
    f.g->lcHostPort = "7123";
    f.p->click(f.layout().*r.cycle);  // the middle opens the list
    ASSERT_EQ(f.g->lcOpenCycle, r.list);
    f.p->key(Key::Escape);
    EXPECT_EQ(f.g->lcOpenCycle, 0);
    EXPECT_EQ(f.g->lcPage, 3);
    EXPECT_EQ(f.g->lcHostPort, "7123");
    f.p->key(Key::Escape);  // the next one leaves the page
    EXPECT_EQ(f.g->lcPage, 1);
  }

  Front f;
  f.openConnect();
  ASSERT_EQ(f.g->lcToken, "T-1");
  f.p->click(f.layout().connForget);
  ASSERT_TRUE(f.g->lcConfirmWipe);
  f.p->key(Key::Escape);
  EXPECT_FALSE(f.g->lcConfirmWipe);
  EXPECT_EQ(f.g->lcPage, 2);
  EXPECT_EQ(f.g->lcToken, "T-1");
  EXPECT_TRUE(f.wiped.empty());
  f.p->key(Key::Escape);
  EXPECT_EQ(f.g->lcPage, 1);
}

TEST(LauncherPaths, EnterStartsOnlyFromAFocusedField) {
  struct Row {
    const char* page;
    void (Front::*open)();
    Rect lcLayout::*field;
    size_t (*starts)(const Front&);
  };
  const Row rows[] = {
      {"host", &Front::openHost, &lcLayout::hostPort, [](const Front& f) { return f.hosts.size(); }},
      {"connect", &Front::openConnect, &lcLayout::connName, [](const Front& f) { return f.connects.size(); }},
  };
  for (const Row& r : rows) {
    for (Key enter : {Key::Enter, Key::KPEnter}) {
      SCOPED_TRACE(r.page);
      Front f;
      (f.*r.open)();
      f.unfocus();
      f.p->key(enter);
      EXPECT_EQ(r.starts(f), 0u);
      EXPECT_EQ(f.g->lcStartCh, nullptr);
      EXPECT_EQ(f.g->lcConnectCh, nullptr);
      f.p->click(f.layout().*r.field);
      f.p->key(enter);
      EXPECT_EQ(r.starts(f), 1u);
    }
  }
}

TEST(LauncherPaths, MaxPlayersListPicksTheCountItHighlights) {
  Front f;
  f.openHost();
  const platform::Image screen = platform::NewImage(1280, 720);
  // The highlighted cell of the open list, and its text.
  auto lit = [&] {
    f.rec.Reset();
    f.g->drawLauncher(screen);
    std::string text;
    bool next = false;
    for (const platform::Call& c : f.rec.Calls()) {
      if (c.Op == CallOp::FillRect && c.Col == Color{52, 120, 96, 252}) next = true;
      if (next && c.Op == CallOp::DrawText) return c.Text;
    }
    return std::string("none");
  };
  for (int pick : {12, 1, 32}) {
    SCOPED_TRACE(pick);
    f.p->click(f.layout().hostMaxCycle);
    ASSERT_EQ(f.g->lcOpenCycle, 4);
    EXPECT_EQ(lit(), std::to_string(f.g->lcHostMax));
    const auto cells = f.g->lcOpenCells(f.g->lcCycleSpec());
    ASSERT_EQ(cells.size(), 32u);
    f.p->click(cells[static_cast<size_t>(pick - 1)]);
    EXPECT_EQ(f.g->lcOpenCycle, 0);
    EXPECT_EQ(f.g->lcHostMax, pick);
  }
  f.p->click(f.layout().hostMaxCycle);
  EXPECT_EQ(lit(), "32");
  f.p->key(Key::Escape);
  f.p->click(f.layout().hostStart);
  ASSERT_EQ(f.hosts.size(), 1u);
  EXPECT_EQ(f.hosts[0].MaxPlayers, 32);
}

TEST(LauncherPaths, FailedHostStartStaysOnTheHostPageWithItsFields) {
  Front f;
  f.openHost();
  f.g->lcHostPort = "7011";
  f.g->lcHostBots = 5;
  f.p->click(f.layout().hostStart);
  ASSERT_EQ(f.hosts.size(), 1u);
  ConnectResult bad;
  bad.Err = base::Error("listen on :7011: address already in use");
  f.pending->Send(bad);
  f.p->tick();
  EXPECT_EQ(f.g->phase, 1);
  EXPECT_EQ(f.g->lcStartCh, nullptr);
  EXPECT_EQ(f.g->lcPage, 3);
  EXPECT_EQ(f.g->lcError, "listen on :7011: address already in use");
  EXPECT_EQ(f.g->lcHostPort, "7011");
  EXPECT_EQ(f.g->lcHostBots, 5);
  // The page is drawn again, with the error under its buttons, and starts again.
  f.rec.Reset();
  f.g->drawLauncher(platform::NewImage(1280, 720));
  bool title = false, error = false;
  for (const platform::Call& c : f.rec.Calls()) {
    title = title || (c.Op == CallOp::DrawText && c.Text == "H O S T   L A N   G A M E");
    error = error || (c.Op == CallOp::DrawText && c.Text == f.g->lcError);
  }
  EXPECT_TRUE(title);
  EXPECT_TRUE(error);
  f.pending = std::make_shared<startChan>();
  f.p->click(f.layout().hostStart);
  EXPECT_EQ(f.hosts.size(), 2u);
  EXPECT_TRUE(f.g->lcError.empty());
}

}  // namespace
}  // namespace render
