#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <thread>

#include "render/game_fixture_test.h"
#include "transport/address.h"
#include "ui/hit.h"

namespace render {
namespace {

using platform::Key;

// A launcher over hooks that record what they are asked for; starts answer only when told.
struct LauncherRig {
  std::map<std::string, std::string> tokens;
  std::vector<std::string> connects;
  std::vector<HostOptions> hosts;
  std::vector<std::string> wiped;
  int singles = 0, downloads = 0;
  std::shared_ptr<startChan> pending = std::make_shared<startChan>();
  std::shared_ptr<versionChan> version = std::make_shared<versionChan>();
  std::unique_ptr<Game> g;
  Keys keys;

  explicit LauncherRig(std::string ver = "0.1.4", std::string online = "play.example:7000") {
    auto h = std::make_shared<Launcher>();
    h->StartSingle = [this] {
      singles++;
      return pending;
    };
    h->Connect = [this](const std::string& a, const std::string& n, const std::string& t) {
      connects.push_back(a + "|" + n + "|" + t);
      return pending;
    };
    h->StartHost = [this](const HostOptions& o) {
      hosts.push_back(o);
      return pending;
    };
    h->HostMaps = {{"Default", ""}, {"Small", "smallmap"}, {"arena", "data/maps/arena.LVL"}};
    h->OnlineAddr = online;
    h->LoadToken = [this](const std::string& a) { return tokens.count(a) ? tokens[a] : ""; };
    h->SaveToken = [this](const std::string& a, const std::string& t) { tokens[a] = t; };
    h->WipeToken = [this](const std::string& a) { wiped.push_back(a); };
    h->Version = ver;
    h->CheckVersion = [this] { return version; };
    h->OpenDownloads = [this] { downloads++; };
    g = Game::NewLauncher(h);
    g->muted = true;
    ui::setDialogOpen(false);
  }

  void tick() { keys.tick(*g); }
  void tap(Key k) {
    keys.press(k);
    tick();
    keys.release(k);
    tick();
  }
  void click(const platform::Rect& r, int dx = 0) {
    keys.in.OnCursor(r.MinX + (dx >= 0 ? 2 + dx : r.W() + dx), r.MinY + 2);
    keys.in.OnMouseButton(0, true);
    tick();
    keys.in.OnMouseButton(0, false);
    tick();
  }
  void type(const std::u32string& s) {
    keys.type(s);
    tick();
  }
  lcLayout layout() { return g->launcherLayout(); }
  // The connect page for host:7000, whose kept token fills the field.
  void onConnectPageKeeping(const std::string& token) {
    tokens = {{"host:7000", token}};
    g->lcPage = 2;
    g->lcAddr = "host:7000";
    tick();
  }
};

TEST(Launcher, PagesAndEscapeStepBackThenQuit) {
  LauncherRig r;
  EXPECT_EQ(r.g->phase, 1);
  r.click(r.layout().homeMulti);
  EXPECT_EQ(r.g->lcPage, 1);
  r.click(r.layout().mpDirect);
  EXPECT_EQ(r.g->lcPage, 2);
  EXPECT_EQ(r.g->lcFocus, 1);
  EXPECT_FALSE(r.g->lcAddrLocked);
  r.g->lcAddr = "elsewhere:7000";
  r.tap(Key::Escape);
  EXPECT_EQ(r.g->lcPage, 1);
  EXPECT_EQ(r.g->lcAddr, "elsewhere:7000");  // fields survive the way back
  r.click(r.layout().mpHost);
  EXPECT_EQ(r.g->lcPage, 3);
  EXPECT_EQ(r.g->lcFocus, 2);
  r.tap(Key::Escape);
  r.tap(Key::Escape);
  EXPECT_EQ(r.g->lcPage, 0);
  EXPECT_FALSE(r.g->shouldQuit);
  r.keys.press(Key::Escape);
  r.tick();
  EXPECT_TRUE(r.g->shouldQuit);
  r.keys.in.BeginTick();
  EXPECT_FALSE(r.g->Update().ok());  // the next update ends the frame loop
}

TEST(Launcher, FieldsTakeOnlyWhatTheyAccept) {
  LauncherRig r;
  r.g->lcPage = 3;
  r.g->lcFocus = 2;
  r.g->lcName.clear();
  r.type(U"abcdefghijklmnopqrstu\u00e9\t");
  EXPECT_EQ(r.g->lcName, "abcdefghijklmnop");  // 16 bytes, é and control codes dropped
  r.tap(Key::Backspace);
  EXPECT_EQ(r.g->lcName, "abcdefghijklmno");
  r.tap(Key::Tab);
  EXPECT_EQ(r.g->lcFocus, 4);
  r.g->lcHostPort.clear();
  r.type(U"07a0001");
  EXPECT_EQ(r.g->lcHostPort, "07000");
}

// Keys and Backspaces that fall in one update apply in the order they were pressed.
TEST(Launcher, FastTypingEditsInTheOrderTyped) {
  struct Row {
    const char* before;
    const char* events;  // '<' is a Backspace press and release, anything else a typed character
    const char* after;
  } rows[] = {
      {"127.0.0.1:7231", "9<", "127.0.0.1:7231"},
      {"127.0.0.1:7231", "<9", "127.0.0.1:7239"},
      {"ab", "<<<x", "x"},
      {"ab", "c<d<", "ab"},
  };
  for (const Row& row : rows) {
    LauncherRig r;
    r.g->lcPage = 2;
    r.g->lcFocus = 1;
    r.g->lcAddr = row.before;
    for (const char* e = row.events; *e; e++) {
      if (*e == '<') {
        r.keys.press(Key::Backspace);
        r.keys.release(Key::Backspace);
      } else {
        r.keys.type(std::u32string(1, static_cast<char32_t>(*e)));
      }
    }
    r.tick();
    EXPECT_EQ(r.g->lcAddr, row.after) << row.before << " + " << row.events;
    r.tick();  // the queued Backspace edges show later and edit nothing more
    r.tick();
    EXPECT_EQ(r.g->lcAddr, row.after) << row.before << " + " << row.events;
  }
}

TEST(Launcher, OnlineLocksTheAddressAndTokensFollowIt) {
  LauncherRig r;
  r.tokens = {{"play.example:7000", "T1"}, {"localhost:7000", "T2"}, {"localhost:70", "T3"}};
  r.g->lcPage = 1;
  r.click(r.layout().mpOnline);
  EXPECT_EQ(r.g->lcPage, 2);
  EXPECT_TRUE(r.g->lcAddrLocked);
  EXPECT_EQ(r.g->lcFocus, 2);
  EXPECT_EQ(r.g->lcToken, "T1");
  r.click(r.layout().connAddr);
  EXPECT_EQ(r.g->lcFocus, 0);  // the locked field takes no focus
  for (int want : {2, 3, 2}) {
    r.tap(Key::Tab);
    EXPECT_EQ(r.g->lcFocus, want);
  }
  r.tap(Key::Escape);
  r.click(r.layout().mpDirect);
  EXPECT_FALSE(r.g->lcAddrLocked);
  r.g->lcAddr = "localhost:700";
  r.tick();
  EXPECT_EQ(r.g->lcToken, "");
  r.tap(Key::Backspace);
  EXPECT_EQ(r.g->lcToken, "T3");

  // FORGET PILOT asks first; CANCEL keeps the token, FORGET PILOT wipes it.
  r.click(r.layout().connForget);
  EXPECT_TRUE(r.g->lcConfirmWipe);
  r.click(r.g->lcConfirmRects().cancel);
  EXPECT_FALSE(r.g->lcConfirmWipe);
  EXPECT_EQ(r.g->lcToken, "T3");
  r.click(r.layout().connForget);
  r.click(r.g->lcConfirmRects().forget);
  EXPECT_EQ(r.wiped, std::vector<std::string>{"localhost:70"});
  EXPECT_EQ(r.g->lcToken, "");
}

// A blank token field makes a new pilot, which can only take the place of the one kept for the
// address: CONNECT asks first, and the kept token stays until a new one has come in.
TEST(Launcher, ABlankTokenAsksBeforeANewPilotTakesTheKeptOnesPlace) {
  LauncherRig r;
  r.onConnectPageKeeping("T1");
  ASSERT_EQ(r.g->lcToken, "T1");
  r.g->lcToken = " ";
  r.g->lcFocus = 3;
  r.tap(Key::Enter);
  EXPECT_TRUE(r.g->lcConfirmWipe);
  EXPECT_TRUE(r.connects.empty());
  r.tap(Key::Escape);  // closes the question only, and shows the kept token again
  EXPECT_FALSE(r.g->lcConfirmWipe);
  EXPECT_EQ(r.g->lcPage, 2);
  EXPECT_EQ(r.g->lcFocus, 0);
  EXPECT_EQ(r.g->lcToken, "T1");
  EXPECT_TRUE(r.connects.empty());

  // A confirmed connect that fails, or that Escape cancels, shows the kept token again too.
  for (bool fails : {true, false}) {
    r.g->lcToken.clear();
    r.click(r.layout().connGo);
    r.click(r.g->lcConfirmRects().forget);
    EXPECT_EQ(r.connects.back(), "host:7000|You|");
    EXPECT_EQ(r.g->lcToken, "");
    if (fails) {
      ConnectResult bad;
      bad.Err = base::Error("dial tcp host:7000: connection refused");
      r.pending->Send(bad);
      r.tick();
      EXPECT_EQ(r.g->lcError, "dial tcp host:7000: connection refused");
    } else {
      r.tap(Key::Escape);
      EXPECT_EQ(r.g->lcError, "cancelled");
      r.pending = std::make_shared<startChan>();
    }
    EXPECT_EQ(r.tokens["host:7000"], "T1");  // a failed connect loses nothing
    EXPECT_EQ(r.g->lcToken, "T1");
  }
  EXPECT_TRUE(r.wiped.empty());
  // A token typed by hand stays as typed when its connect fails.
  r.g->lcToken = "T9";
  r.click(r.layout().connGo);
  ConnectResult bad;
  bad.Err = base::Error("dial tcp host:7000: connection refused");
  r.pending->Send(bad);
  r.tick();
  EXPECT_EQ(r.g->lcToken, "T9");

  // FORGET itself still forgets at once and dials nothing.
  r.g->lcToken = "T1";
  r.click(r.layout().connForget);
  r.click(r.g->lcConfirmRects().forget);
  EXPECT_EQ(r.wiped, std::vector<std::string>{"host:7000"});
  EXPECT_EQ(r.connects.size(), 3u);
}

// A pilot still flying in a game gone silent, or still being saved from one that has just
// closed, is asked for again with the token the player connected with, typed by hand here, not
// with the one kept for the address.
TEST(Launcher, AskingAgainForAFlyingPilotDialsTheTokenConnectedWith) {
  for (const bool closing : {false, true}) {
    SCOPED_TRACE(closing ? "still being saved" : "flying in a silent game");
    LauncherRig r;
    r.onConnectPageKeeping("T1");
    r.g->lcToken = "T9";
    r.click(r.layout().connGo);
    ASSERT_EQ(r.connects, std::vector<std::string>{"host:7000|You|T9"});
    ConnectResult flying;
    flying.Err = base::Error("server refused: flying");
    flying.PilotFlying = !closing;
    flying.PilotClosing = closing;
    r.pending->Send(flying);
    const auto cap = std::chrono::steady_clock::now() + 10 * flyingRetry::kPause;
    while (r.connects.size() < 2 && std::chrono::steady_clock::now() < cap) {
      r.tick();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(r.g->lcFlying.active());
    EXPECT_EQ(r.g->lcFlying.closing, closing);
    EXPECT_TRUE(r.g->lcError.empty()) << r.g->lcError;
    EXPECT_EQ(r.connects, (std::vector<std::string>{"host:7000|You|T9", "host:7000|You|T9"}));
    EXPECT_EQ(r.tokens["host:7000"], "T1");
  }
}

TEST(Launcher, UpdateRuleGatesOnlinePlay) {
  struct Case {
    std::string ver, latest;
    bool needs;
  } cases[] = {{"0.1.4", "0.1.5", true}, {"0.1.4", "0.1.4", false}, {"dev", "0.1.5", false},
               {"", "0.1.5", false}, {"0.1.4", "", false}};
  for (const Case& c : cases) {
    LauncherRig r(c.ver);
    render::VersionResult v;
    v.Latest = c.latest;
    r.version->Send(v);
    r.g->lcPage = 1;
    r.tick();
    EXPECT_EQ(r.g->needsUpdate(), c.needs) << c.ver << " " << c.latest;
    r.click(r.layout().mpOnline);
    if (c.needs) {
      EXPECT_EQ(r.g->lcPage, 1);
      EXPECT_EQ(r.g->lcError, "Update required: server runs " + c.latest + ", you have " + c.ver +
                                  ". Click UPDATE.");
      r.click(r.layout().mpUpdate);
      EXPECT_EQ(r.downloads, 1);
    } else {
      EXPECT_EQ(r.g->lcPage, 2);
    }
  }
  LauncherRig offline("0.1.4", "");
  offline.g->lcPage = 1;
  offline.click(offline.layout().mpOnline);
  EXPECT_EQ(offline.g->lcPage, 1);
}

TEST(Launcher, HostCyclesAndPortChecks) {
  LauncherRig r;
  r.g->lcPage = 3;
  const lcLayout l = r.layout();
  r.click(l.hostMapCycle);  // the left arrow wraps to the last map
  EXPECT_EQ(r.g->lcHostMapIdx, 2);
  r.click(l.hostMapCycle, -3);
  EXPECT_EQ(r.g->lcHostMapIdx, 0);
  for (int k = 0; k < 20; k++) r.click(l.hostBotsCycle, -3);
  EXPECT_EQ(r.g->lcHostBots, 16);
  r.click(l.hostMaxCycle);
  r.click(l.hostModeCycle);
  EXPECT_EQ(r.g->lcHostMode, 3);
  r.click(l.hostModeCycle, 60);  // the middle opens the list
  EXPECT_EQ(r.g->lcOpenCycle, 2);
  const auto cells = r.g->lcOpenCells(r.g->lcCycleSpec());
  ASSERT_EQ(cells.size(), 4u);
  r.click(cells[1]);
  EXPECT_EQ(r.g->lcOpenCycle, 0);
  EXPECT_EQ(r.g->lcHostMode, 1);

  for (const char* bad : {"0", "65536"}) {
    r.g->lcHostPort = bad;
    r.click(l.hostStart);
    EXPECT_EQ(r.g->lcError, "Port must be between 1 and 65535.");
  }
  r.g->lcHostPort = "";
  r.click(l.hostStart);
  EXPECT_EQ(r.g->lcError, "Enter a port (1-65535).");
  EXPECT_TRUE(r.hosts.empty());
  r.g->lcHostPort = "07000";
  r.g->lcName = " Ace ";
  r.click(l.hostStart);
  ASSERT_EQ(r.hosts.size(), 1u);
  EXPECT_EQ(r.hosts[0].Port, "07000");
  EXPECT_EQ(r.hosts[0].Name, "Ace");
  EXPECT_EQ(r.hosts[0].Mode, "tdm");
  EXPECT_EQ(r.hosts[0].Bots, 16);
  EXPECT_EQ(r.hosts[0].MaxPlayers, 7);
  EXPECT_EQ(r.hosts[0].MapPath, "");
  EXPECT_EQ(r.g->lcLoadingMsg, "Starting LAN host ...");
}

TEST(Launcher, ConnectNamesABadPortAndDialsNothing) {
  LauncherRig r;
  r.g->lcPage = 2;
  for (const char* bad : {"127.0.0.1:99999", "127.0.0.1:abc", "127.0.0.1:0", "localhost"}) {
    r.g->lcAddr = bad;
    r.click(r.layout().connGo);
    EXPECT_EQ(r.g->lcError, transport::CheckAddress(bad).error().Text()) << bad;
    EXPECT_EQ(r.g->lcConnectCh, nullptr) << bad;
  }
  EXPECT_EQ(r.g->lcError, "missing port in \"localhost\": want host:port");
  EXPECT_TRUE(r.connects.empty());
  r.g->lcAddr = " 127.0.0.1:07000 ";
  r.click(r.layout().connGo);
  EXPECT_EQ(r.connects, std::vector<std::string>{"127.0.0.1:07000|You|"});
  EXPECT_EQ(r.g->lcError, "");
}

TEST(Launcher, CellsFillColumnsAndStayInsideTheView) {
  // A view too short for a row below the cycle still gets one row per column.
  const platform::Rect rect{900, 680, 1150, 720};
  auto cells = lcCycleCells(rect, 3, 1280, 720);
  ASSERT_EQ(cells.size(), 3u);
  EXPECT_EQ(cells[0], (platform::Rect{518, 724, 766, 746}));  // 1280 - 3 * 250 - 12
  EXPECT_EQ(cells[2], (platform::Rect{1018, 724, 1266, 746}));
  cells = lcCycleCells({100, 100, 350, 140}, 17, 1280, 720);
  EXPECT_EQ(cells[0], (platform::Rect{100, 144, 348, 166}));
  EXPECT_EQ(cells[16].MinY, 140 + 24 * 16 + 4);
}

// A join's task hands its channel what closes its connection while it holds one: Esc runs it at
// once, whichever came first, and never once the task has let go of it.
TEST(Launcher, CancelClosesWhatTheTaskHoldsOpen) {
  for (const bool cancelFirst : {false, true}) {
    SCOPED_TRACE(cancelFirst ? "Esc before the connection opened" : "Esc while it is open");
    startChan ch;
    int closed = 0;
    if (cancelFirst) ch.Cancel();
    ch.SetCloser([&closed] { closed++; });
    if (!cancelFirst) ch.Cancel();
    EXPECT_EQ(closed, 1);
    EXPECT_TRUE(ch.Cancelled());
  }
  startChan ch;
  int closed = 0;
  ch.SetCloser([&closed] { closed++; });
  ch.SetCloser(nullptr);  // the task let go of its connection
  ch.Cancel();
  EXPECT_EQ(closed, 0);
}

TEST(Launcher, PendingStartsFailCancelOrHandOver) {
  {
    LauncherRig r;
    r.click(r.layout().homeSingle);
    EXPECT_EQ(r.singles, 1);
    r.click(r.layout().homeSingle);  // nothing else happens while waiting
    EXPECT_EQ(r.singles, 1);
    r.tap(Key::Escape);
    EXPECT_EQ(r.g->lcError, "cancelled");
    EXPECT_FALSE(r.g->shouldQuit);
  }
  {
    // Esc on the joining page tells the join to end, not only to be forgotten.
    LauncherRig r;
    r.g->lcPage = 2;
    r.g->lcAddr = "host:7000";
    r.click(r.layout().connGo);
    ASSERT_EQ(r.connects.size(), 1u);
    EXPECT_FALSE(r.pending->Cancelled());
    r.tap(Key::Escape);
    EXPECT_TRUE(r.pending->Cancelled());
    EXPECT_EQ(r.g->lcConnectCh, nullptr);
    EXPECT_EQ(r.g->lcError, "cancelled");
    EXPECT_EQ(r.g->lcPage, 2);
  }
  {
    LauncherRig r;
    r.g->lcPage = 2;
    r.g->lcAddr = "  host:7000 ";
    r.g->lcFocus = 1;
    r.tap(Key::Enter);
    EXPECT_EQ(r.connects, std::vector<std::string>{"host:7000|You|"});
    ConnectResult bad;
    bad.Err = base::Error("server refused: server full");
    r.pending->Send(bad);
    r.tick();
    EXPECT_EQ(r.g->lcError, "server refused: server full");
    EXPECT_EQ(r.g->lcPage, 2);
  }
  {
    LauncherRig r;
    r.g->lcPage = 2;
    r.g->lcAddr = "host:7000";
    r.click(r.layout().connGo);
    Local l = Local::Make();
    ConnectResult ok;
    ok.Result.Client = l.cl.get();
    r.pending->Send(ok);
    r.tick();
    EXPECT_EQ(r.g->phase, 0);

    // The server goes away: the play ends on the connect page with the reason.
    l.arena.reset();
    for (int k = 0; k < 10 && r.g->phase == 0; k++) r.tick();
    EXPECT_EQ(r.g->phase, 1);
    EXPECT_EQ(r.g->lcPage, 2);
    EXPECT_EQ(r.g->lcError, "the host at host:7000 ended the game");
    EXPECT_FALSE(r.g->shouldQuit);
    r.tick();
    EXPECT_EQ(r.g->lcPage, 2);
  }
}

}  // namespace
}  // namespace render
