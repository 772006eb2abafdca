#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <thread>

#include "app/join_wait.h"
#include "app/launcher_fixture_test.h"
#include "app/launcher_hooks.h"
#include "app/tokens.h"
#include "app/testing_util.h"
#include "app/version_check.h"
#include "base/files.h"
#include "client/bombs_test.h"
#include "client/testing_test.h"
#include "maps/builtin.h"
#include "platform/recorder.h"
#include "render/game_fixture_test.h"
#include "render/launcher/text.h"
#include "server/account_writer.h"
#include "transport/tcp.h"
#include "transport/testing.h"

namespace app {
namespace {

using namespace lctest;

using namespace std::chrono_literals;

using apptest::QuickSingle;
using configHome = apptest::ConfigHome;

// Waits for a starter's one result, stepping the host arena meanwhile when there is one.
render::ConnectResult await(const std::shared_ptr<render::startChan>& ch,
                            const std::function<void(double)>& pump = nullptr) {
  for (int k = 0; k < 2000; k++) {
    if (auto r = ch->TryTake()) return std::move(*r);
    if (pump) pump(1.0 / 120);
    std::this_thread::sleep_for(5ms);
  }
  ADD_FAILURE() << "no result";
  return {};
}

void touch(const std::string& path) { std::ofstream(path) << "x"; }

TEST(HostMaps, OffersMapFilesByNameAndSkipsTheRest) {
  apptest::TempDir d;
  for (const char* f : {"arena.LVL", "default.vxmap", "Default.vxmap", "b.txt", "notes.md", "noext"}) {
    touch(d.path + "/" + f);
  }
  ASSERT_EQ(::mkdir((d.path + "/sub.txt").c_str(), 0755), 0);
  const auto maps = hostMaps(d.path);
  const std::vector<std::pair<std::string, std::string>> want = {
      {"Default", ""},
      {"Small", "smallmap"},
      {"Default", d.path + "/Default.vxmap"},
      {"arena", d.path + "/arena.LVL"},
      {"b", d.path + "/b.txt"}};
  ASSERT_EQ(maps.size(), want.size());
  for (size_t i = 0; i < want.size(); i++) {
    EXPECT_EQ(maps[i].Label, want[i].first) << i;
    EXPECT_EQ(maps[i].Path, want[i].second) << i;
  }
  EXPECT_EQ(hostMaps(d.path + "/missing").size(), 2u);
}

TEST(HostMaps, TheBuiltInSmallMapIsOfferedOnce) {
  // The checkout's own folder holds the file the built-in small map is made from.
  std::vector<std::string> labels;
  for (const render::HostMap& m : hostMaps(std::string(VEXAL_SOURCE_DIR) + "/data/maps")) labels.push_back(m.Label);
  EXPECT_EQ(labels, (std::vector<std::string>{"Default", "Small"}));

  // A copy under any name is the same map; a changed one is a map of its own.
  apptest::TempDir d;
  const std::string small(maps::BuiltinSmallLVL());
  ASSERT_TRUE(base::WriteFile(d.path + "/smallmap.lvl", small).ok());
  ASSERT_TRUE(base::WriteFile(d.path + "/copy.LVL", small).ok());
  ASSERT_TRUE(base::WriteFile(d.path + "/tweaked.lvl", small + "\n").ok());
  const auto maps = hostMaps(d.path);
  ASSERT_EQ(maps.size(), 3u);
  EXPECT_EQ(maps[2].Label, "tweaked");
  EXPECT_EQ(maps[2].Path, d.path + "/tweaked.lvl");
}

TEST(LauncherHooks, OnlineAddressComesFromTheBuildOrTheEnvironment) {
  setenv("VEXAL_SERVER", "", 1);
  EXPECT_EQ(officialAddr(""), "");  // no public server: PLAY ONLINE stays off
  EXPECT_EQ(officialAddr("play.example"), "play.example:7000");
  setenv("VEXAL_SERVER", "127.0.0.1:7100", 1);
  EXPECT_EQ(officialAddr(""), "127.0.0.1:7100");
  EXPECT_EQ(officialAddr("play.example"), "127.0.0.1:7100");
  unsetenv("VEXAL_SERVER");
  EXPECT_FALSE(localLANAddr().empty());
}

TEST(LauncherHooks, LANAddressProbeSendsNothing) {
  // A UDP socket of our own stands in for the public address the probe aims at.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
  socklen_t len = sizeof sa;
  ASSERT_EQ(::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len), 0);
  EXPECT_EQ(routedAddr("127.0.0.1", ntohs(sa.sin_port)), "127.0.0.1");
  std::this_thread::sleep_for(50ms);
  char buf[16];
  EXPECT_LT(::recv(fd, buf, sizeof buf, MSG_DONTWAIT), 0);
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(fd);
}

TEST(LauncherHooks, FilledRecordReachesTheTokenFile) {
  configHome home;
  render::Launcher l = launcherHooks("hangar", 2, 3, QuickSingle());
  EXPECT_EQ(l.Style, "hangar");
  EXPECT_EQ(l.Music, 2);
  EXPECT_EQ(l.Font, 3);
  EXPECT_EQ(l.TokenPath, home.dir.path + "/vexal/tokens.json");
  ASSERT_GE(l.HostMaps.size(), 2u);
  EXPECT_EQ(l.LoadToken("localhost:7000"), "");
  l.SaveToken("localhost:7000", "tok");
  EXPECT_EQ(l.LoadToken("localhost:7000"), "tok");
  EXPECT_EQ(l.LoadToken("127.0.0.1:7000"), "");
  l.WipeToken("localhost:7000");
  EXPECT_EQ(l.LoadToken("localhost:7000"), "");
}

TEST(Starters, SingleAndHostDeliverAJoinedClient) {
  configHome home;
  auto single = await(startSingleAsync(false, QuickSingle()));
  ASSERT_FALSE(single.Err) << single.Err->Text();
  ASSERT_NE(single.Result.Client, nullptr);
  EXPECT_TRUE(single.Result.Client->Ready());
  EXPECT_TRUE(single.Result.Pump);
  EXPECT_FALSE(single.Result.Shutdown);

  HostOptions h;
  h.Port = "0";
  h.MaxPlayers = 1;  // the host's own pilot fills it
  auto host = await(startHostAsync(QuickSingle(), h));
  ASSERT_FALSE(host.Err) << host.Err->Text();
  ASSERT_TRUE(host.Result.Shutdown);
  auto* started = static_cast<Started*>(host.Result.Owner.get());
  const std::string addr = started->hostAddr();
  const std::string local = "127.0.0.1:" + addr.substr(addr.rfind(':') + 1);

  auto full = await(connectAsync(local, "Guest", ""), host.Result.Pump);
  ASSERT_TRUE(full.Err);
  EXPECT_EQ(full.Err->Text().rfind("server refused: ", 0) == 0 ||
                full.Err->Text() == "connection refused (server full or incompatible version)",
            true)
      << full.Err->Text();
  host.Result.Shutdown();
}

TEST(Starters, ConnectJoinsARemoteHost) {
  configHome home;
  HostOptions h;
  h.Port = "0";
  auto host = await(startHostAsync(QuickSingle(), h));
  ASSERT_FALSE(host.Err) << host.Err->Text();
  auto* started = static_cast<Started*>(host.Result.Owner.get());
  const std::string addr = started->hostAddr();
  auto guest = await(connectAsync("127.0.0.1:" + addr.substr(addr.rfind(':') + 1), "Guest", ""),
                     host.Result.Pump);
  ASSERT_FALSE(guest.Err) << guest.Err->Text();
  ASSERT_NE(guest.Result.Client, nullptr);
  EXPECT_TRUE(guest.Result.Client->Ready());
  EXPECT_FALSE(guest.Result.Pump);
  EXPECT_FALSE(guest.Result.Client->Token().empty());
  guest = {};
  host.Result.Shutdown();
}

// A listener that accepts one connection and either closes it once the join request is in, or
// says nothing.
struct silentServer {
  std::unique_ptr<transport::Listener> ln;
  std::thread th;
  std::shared_ptr<transport::Conn> held;
  explicit silentServer(bool closeAtOnce) {
    auto l = transport::Listen("127.0.0.1:0");
    EXPECT_TRUE(l.ok());
    ln = std::move(*l);
    th = std::thread([this, closeAtOnce] {
      auto c = ln->Accept();
      if (!c.ok()) return;
      held = std::move(*c);
      if (!closeAtOnce) return;
      for (int k = 0; k < 2000 && !held->TryRecv() && !held->IsClosed(); k++) {
        std::this_thread::sleep_for(1ms);
      }
      held->Close();
    });
  }
  ~silentServer() {
    ln->Close();
    th.join();
    if (held) held->Close();
  }
};

TEST(Starters, ConnectFailuresSayWhy) {
  {
    silentServer s(true);
    auto r = await(connectAsyncWithin(s.ln->Addr(), "Guest", "", 3000ms));
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Text(), "connection refused (server full or incompatible version)");
  }
  {
    silentServer s(false);
    auto r = await(connectAsyncWithin(s.ln->Addr(), "Guest", "", 200ms));
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Text(), "timed out joining " + s.ln->Addr());
  }
  auto dial = transport::Dial("127.0.0.1:1");
  ASSERT_FALSE(dial.ok());
  auto r = await(connectAsync("127.0.0.1:1", "Guest", ""));
  ASSERT_TRUE(r.Err);
  EXPECT_EQ(r.Err->Text(), dial.error().Text());  // the transport's error, unchanged
}

// A join answer that takes longer to arrive than the wait (a big map's, over a slow link) is
// waited for while it comes faster than the slowest link a guest may join over: here a third of a
// MB comes in ten pieces 100 ms apart against a wait of 300 ms. The joining page is told how much
// of it has come.
TEST(Starters, AJoinAnswerStillArrivingIsWaitedFor) {
  std::string addr;
  const int listenFd = transport::testing::RawListen(addr);
  protocol::JoinAck big = client::FakeServer::ack();
  constexpr int64_t kSide = 600;  // tiles of every code in no order: they deflate little
  big.Map.Width = big.Map.Height = kSide * big.Map.GridTile;  // the arena is its grid
  big.Map.GridCols = big.Map.GridRows = kSide;
  big.Map.TileGrid.resize(kSide * kSide);
  uint32_t x = 1;
  for (uint16_t& t : big.Map.TileGrid) {
    x = x * 1103515245 + 12345;
    t = static_cast<uint16_t>(1 + (x >> 16) % 160);
  }
  const std::vector<uint8_t> ack =
      client::wireFrame({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(big)});
  ASSERT_GT(ack.size(), 2 * kSlowestLink);  // the slowest link would take over 2 s for it
  std::thread server([listenFd, &ack] {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) return;
    uint8_t join[4096];
    (void)::recv(fd, join, sizeof join, 0);
    const size_t piece = ack.size() / 10 + 1;
    for (size_t off = 0; off < ack.size(); off += piece) {
      std::this_thread::sleep_for(100ms);
      if (::send(fd, ack.data() + off, std::min(piece, ack.size() - off), MSG_NOSIGNAL) <= 0) break;
    }
    std::this_thread::sleep_for(500ms);  // the client has what it waited for before this closes
    ::close(fd);
  });
  std::shared_ptr<render::startChan> ch = connectAsyncWithin(addr, "Guest", "", 300ms);
  uint64_t seenPart = 0;  // a part of the answer seen arriving
  std::optional<render::ConnectResult> r;
  for (int k = 0; k < 2000 && !r; k++) {
    r = ch->TryTake();
    const uint64_t have = ch->Progress.Received.load();
    if (ch->Progress.Announced.load() == ack.size() - 4 && have > 0 && have < ack.size() - 4) seenPart = have;
    std::this_thread::sleep_for(5ms);
  }
  server.join();
  ::close(listenFd);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->Err) << r->Err->Text();
  EXPECT_NE(r->Result.Client, nullptr);
  EXPECT_GT(seenPart, 0u);
  EXPECT_EQ(ch->Progress.Announced.load(), ack.size() - 4);
  EXPECT_EQ(ch->Progress.Received.load(), ack.size() - 4);
}

// A hostile server: once the join request is in, it sends the same message every 10 ms until
// the client hangs up.
struct repeatingServer {
  std::unique_ptr<transport::Listener> ln;
  std::thread th;
  std::shared_ptr<transport::Conn> held;
  explicit repeatingServer(std::vector<uint8_t> msg) {
    auto l = transport::Listen("127.0.0.1:0");
    EXPECT_TRUE(l.ok());
    ln = std::move(*l);
    th = std::thread([this, msg = std::move(msg)] {
      auto c = ln->Accept();
      if (!c.ok()) return;
      held = std::move(*c);
      for (int k = 0; k < 2000 && !held->TryRecv() && !held->IsClosed(); k++) {
        std::this_thread::sleep_for(1ms);
      }
      for (int k = 0; k < 1000 && held->SendReliable(msg).ok(); k++) std::this_thread::sleep_for(10ms);
    });
  }
  ~repeatingServer() {
    ln->Close();
    if (held) held->Close();
    th.join();
  }
};

// A join answer the client cannot read is refused at once, and a server that sends only
// snapshots past a bound is given up within the refusal limit, each with the reader's reason.
TEST(Starters, AConnectToAHostileServerSaysWhyBeforeItsTimeOut) {
  const struct {
    const char* name;
    std::vector<uint8_t> msg;
    std::string prefix;
  } cases[] = {
      {"count-bomb join answer", client::bombs::ack(true), "client: join answer refused: "},
      {"snapshots past a bound", client::bombs::snapshot(), "every snapshot for 3 s was refused ("},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    auto why = protocol::DecodeServer(k.msg);
    ASSERT_FALSE(why.ok());
    repeatingServer s(k.msg);
    auto r = await(connectAsyncWithin(s.ln->Addr(), "Guest", "", 8000ms));
    ASSERT_TRUE(r.Err);
    EXPECT_EQ(r.Err->Text().rfind(k.prefix + why.error().Text(), 0), 0u) << r.Err->Text();
  }
}

TEST(Manifest, DecodesVersionAndProtocol) {
  struct Case {
    std::string body;
    bool ok;
    std::string version;
    int64_t protocol;
  } cases[] = {
      {R"({"version":"0.2.0","protocol":7,"notes":"x"})", true, "0.2.0", 7},
      {R"({"version":"0.2.0"})", true, "0.2.0", 0},
      {R"({})", true, "", 0},
      {R"({"version":"0.2.0","protocol":"7"})", false, "", 0},
      {R"({"version":3})", false, "", 0},
      {R"({"protocol":1.5})", false, "", 0},
      {"not json", false, "", 0},
  };
  for (const Case& c : cases) {
    auto m = parseManifest(c.body);
    ASSERT_EQ(m.ok(), c.ok) << c.body;
    if (!c.ok) continue;
    EXPECT_EQ(m->version, c.version) << c.body;
    EXPECT_EQ(m->protocol, c.protocol) << c.body;
  }
}

// Serves one canned HTTP answer per connection on loopback.
struct httpServer {
  int fd = -1;
  int port = 0;
  std::string answer;
  std::thread th;
  explicit httpServer(std::string a) : answer(std::move(a)) {
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    port = ntohs(sa.sin_port);
    ::listen(fd, 4);
    th = std::thread([this] {
      const int c = ::accept(fd, nullptr, nullptr);
      if (c < 0) return;
      char buf[4096];
      (void)::recv(c, buf, sizeof buf, 0);
      (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
      ::close(c);
    });
  }
  ~httpServer() {
    ::shutdown(fd, SHUT_RDWR);
    th.join();
    ::close(fd);
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/vexal/version.json"; }
};

TEST(Manifest, FetchReportsStatusAndBody) {
  {
    httpServer s("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    setenv("VEXAL_MANIFEST", s.url().c_str(), 1);
    auto m = fetchManifest();
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(m.error().Text(), "manifest: HTTP 404");
  }
  {
    const std::string body = R"({"version":"9.9.9","protocol":2})";
    httpServer s("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) +
                 "\r\nConnection: close\r\n\r\n" + body);
    setenv("VEXAL_MANIFEST", s.url().c_str(), 1);
    auto ch = checkVersionAsync();
    std::optional<render::VersionResult> r;
    for (int k = 0; k < 1000 && !r; k++) {
      r = ch->TryTake();
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->Err) << r->Err->Text();
    EXPECT_EQ(r->Latest, "9.9.9");
    EXPECT_EQ(r->Protocol, 2);
  }
  unsetenv("VEXAL_MANIFEST");
}

TEST(Manifest, NoHostNoRequest) {
  unsetenv("VEXAL_MANIFEST");
  unsetenv("VEXAL_DOWNLOADS");
  EXPECT_EQ(manifestURL(""), "");
  EXPECT_EQ(downloadsURL(""), "");
  EXPECT_EQ(manifestURL("site.example"), "https://site.example/vexal/version.json");
  EXPECT_EQ(downloadsURL("site.example"), "https://site.example/applications/vexal/");
  auto m = fetchManifest("");
  ASSERT_FALSE(m.ok());
  EXPECT_EQ(m.error().Text(), "no version manifest address is configured");
  EXPECT_FALSE(openDownloads("").ok());
  // Only web pages reach the desktop's opener.
  for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "-h", "http:/", "ftp://x.example/"}) {
    EXPECT_FALSE(openDownloads(bad).ok()) << bad;
  }
}

// The launcher's version check over a manifest served on loopback.
TEST(Manifest, LauncherOffersOnlyANewerRelease) {
  auto ok = [](const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" +
           body;
  };
  struct Case {
    std::string answer;
    bool update;
  } cases[] = {
      {ok(R"({"version":"v9.9.9","protocol":2})"), true},
      {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n", false},
      {ok(R"({"version":"v9.9.9","protocol":"2"})"), false},
      {ok(R"({"version":"v0.1.4","protocol":2})"), false},
  };
  for (const Case& c : cases) {
    httpServer s(c.answer);
    setenv("VEXAL_MANIFEST", s.url().c_str(), 1);
    auto hooks = std::make_shared<render::Launcher>();
    hooks->Version = "v0.1.4";
    hooks->CheckVersion = [] { return checkVersionAsync(); };
    auto g = render::Game::NewLauncher(hooks);
    g->muted = true;
    render::Keys keys;
    for (int k = 0; k < 1000 && g->lcVerCh; k++) {
      keys.tick(*g);
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_FALSE(g->lcVerCh) << c.answer;
    EXPECT_EQ(g->needsUpdate(), c.update) << c.answer;
  }
  unsetenv("VEXAL_MANIFEST");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using namespace lctest;

using namespace std::chrono_literals;

// The port number of an address such as "0.0.0.0:7123".
std::string portOf(const std::string& addr) { return addr.substr(addr.rfind(':') + 1); }

bool portFree(const std::string& port) {
  auto ln = transport::Listen("0.0.0.0:" + port);
  if (!ln.ok()) return false;
  (*ln)->Close();
  return true;
}

// A host whose start the player abandoned releases its port, whether its result arrives after
// the launcher stopped waiting or lies unread in the dropped channel.
TEST(Abandoned, HostStartReleasesItsPort) {
  apptest::ConfigHome home;
  for (bool arrivesLate : {true, false}) {
    HostOptions h;
    h.Port = "0";
    auto ch = startHostAsync(apptest::QuickSingle(), h);
    render::ConnectResult r;
    for (int k = 0; k < 2000; k++) {
      if (auto got = ch->TryTake()) {
        r = std::move(*got);
        break;
      }
      std::this_thread::sleep_for(5ms);
    }
    ASSERT_FALSE(r.Err) << r.Err->Text();
    const std::string port = portOf(static_cast<Started*>(r.Result.Owner.get())->hostAddr());
    EXPECT_FALSE(portFree(port)) << arrivesLate;
    auto late = std::make_shared<render::startChan>();
    if (arrivesLate) {
      deliver(std::move(late), std::move(r));  // nobody holds the channel any more
    } else {
      std::shared_ptr<render::startChan> held = late;
      deliver(std::move(late), std::move(r));
      held.reset();  // Escape after the result came in: it was never read
    }
    EXPECT_TRUE(portFree(port)) << arrivesLate;
  }
}

// A join whose result nobody waits for any more leaves no pilot on the server.
TEST(Abandoned, JoinLeavesNoGhostPilot) {
  apptest::ConfigHome home;
  auto hostCh = startHostAsync(apptest::QuickSingle(), HostOptions{"", "0", "", "ffa", 0, 8});
  render::ConnectResult host;
  for (int k = 0; k < 2000 && !host.Result.Client && !host.Err; k++) {
    if (auto got = hostCh->TryTake()) host = std::move(*got);
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_FALSE(host.Err) << host.Err->Text();
  auto* started = static_cast<Started*>(host.Result.Owner.get());
  const std::string addr = "127.0.0.1:" + portOf(started->hostAddr());
  auto joined = [&] { return started->arena->sessions.size(); };
  auto pumpUntil = [&](auto done) {
    for (int k = 0; k < 1000 && !done(); k++) {
      host.Result.Pump(1.0 / 120);
      std::this_thread::sleep_for(5ms);
    }
    return done();
  };

  auto ch = connectAsync(addr, "Guest", "");
  std::optional<render::ConnectResult> guest;
  EXPECT_TRUE(pumpUntil([&] {
    if (!guest) guest = ch->TryTake();
    return guest.has_value();
  }));
  ASSERT_TRUE(guest && !guest->Err) << (guest && guest->Err ? guest->Err->Text() : "no result");
  EXPECT_EQ(joined(), 2u);
  deliver(std::make_shared<render::startChan>(), std::move(*guest));
  EXPECT_TRUE(pumpUntil([&] { return joined() == 1; })) << joined();
  host.Result.Shutdown();
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using namespace lctest;

using namespace std::chrono_literals;

// A new pilot joins a LAN host from the launcher, the host goes away, and the player, back on the
// connect page, presses CONNECT once the host is up again: the join sends the token saved for
// that address and the pilot is the same one, with tokens.json as it was.
TEST(LauncherRejoin, ALostGameKeepsTheSavedPilot) {
  apptest::ConfigHome home;
  const std::string tokenFile = home.dir.path + "/vexal/tokens.json";
  auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
  std::vector<std::string> sent;  // the token of every join
  hooks->Connect = [&sent, connect = hooks->Connect](const std::string& a, const std::string& n,
                                                     const std::string& t) {
    sent.push_back(t);
    return connect(a, n, t);
  };
  auto startOn = [](const std::string& port) {
    HostOptions h;
    h.Port = port;
    return startHost(apptest::QuickSingle(), h);
  };
  auto first = startOn("0");
  ASSERT_TRUE(first.ok()) << first.error().Text();
  std::optional<Started> host(std::move(*first));
  const std::string port = host->hostAddr().substr(host->hostAddr().rfind(':') + 1);
  const std::string addr = "127.0.0.1:" + port;

  auto g = render::Game::NewLauncher(hooks);
  g->muted = true;
  render::Keys keys;
  auto click = [&](const platform::Rect& r) { clickOn(keys, *g, r); };
  // Updates until done, with the host's arena stepped meanwhile while there is one.
  auto until = [&](const std::function<bool()>& done) {
    for (int k = 0; k < 2000 && !done(); k++) {
      if (host) host->pump(1.0 / 120);
      keys.tick(*g);
      std::this_thread::sleep_for(5ms);
    }
    return done();
  };

  click(g->launcherLayout().homeMulti);
  click(g->launcherLayout().mpDirect);
  ASSERT_EQ(g->lcPage, 2);
  g->lcAddr = addr;
  click(g->launcherLayout().connGo);
  ASSERT_TRUE(until([&] { return g->phase == 0; })) << g->lcError;
  const std::string token = g->cl->Token();
  ASSERT_FALSE(token.empty());
  const std::string saved = apptest::readAll(tokenFile);
  ASSERT_NE(saved.find(token), std::string::npos) << saved;

  host->shutdown();  // the host quits
  host.reset();
  ASSERT_TRUE(until([&] { return g->phase == 1; }));
  EXPECT_EQ(g->lcPage, 2);
  // ... which the guest is told in those words, not as a lost link.
  EXPECT_EQ(g->lcError, "the host at " + addr + " ended the game");
  EXPECT_EQ(g->lcToken, token);  // shown again

  auto again = startOn(port);
  if (!again.ok()) GTEST_SKIP() << "port " << port << " was taken meanwhile: " << again.error().Text();
  host.emplace(std::move(*again));
  click(g->launcherLayout().connGo);
  ASSERT_TRUE(until([&] { return g->phase == 0; })) << g->lcError;
  EXPECT_EQ(sent, (std::vector<std::string>{"", token}));
  EXPECT_EQ(g->cl->Token(), token);  // the same pilot
  EXPECT_EQ(apptest::readAll(tokenFile), saved);
  g.reset();
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using namespace lctest;

using namespace std::chrono_literals;

// The token field of the connect page, typed into as a player does, against a LAN host that
// keeps two pilots who have flown. What the field shows and what tokens.json keeps:
// - one stray key: the field shows one more mark; the host takes the changed token as a new,
//   empty pilot, and tokens.json keeps the token of the pilot the player had;
// - the token of the other pilot typed in place of the kept one: the host brings that pilot back,
//   and tokens.json keeps the new token.
TEST(LauncherToken, AnEditShowsAndKeepsTheSavedPilotUntilTheHostKnowsTheNewOne) {
  apptest::ConfigHome home;
  const std::string& kept = kKept;
  const std::string other = "fedcba9876543210fedcba9876543210";
  std::optional<Started> started;
  const std::string addr = hostKeeping({{kept, flownRecord(1234)}, {other, flownRecord(777)}}, started);
  ASSERT_FALSE(addr.empty());
  Started& host = *started;
  auto savedToken = [&] { return loadTokens()[addr]; };

  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  const platform::Image screen = platform::NewImage(1280, 720);
  struct Case {
    const char* name;
    std::function<void(render::Keys&, render::Game&)> edit;
    size_t marks;
    int64_t money;
    std::string saved;
  } cases[] = {
      {"one stray key",
       [](render::Keys& k, render::Game& g) {
         k.type(U"x");
         k.tick(g);
       },
       33, 0, kept},
      {"another flown pilot's token",
       [&](render::Keys& k, render::Game& g) {
         backspaces(k, g, kept.size());
         k.type(std::u32string(other.begin(), other.end()));
         k.tick(g);
       },
       32, 777, other},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
    auto g = render::Game::NewLauncher(hooks);
    g->muted = true;
    render::Keys keys;
    toTokenField(keys, *g, addr);
    ASSERT_EQ(g->lcToken, kept);
    ASSERT_EQ(g->lcFocus, 3);
    c.edit(keys, *g);
    rec.Reset();
    g->drawLauncher(screen);
    bool shown = false;
    for (const platform::Call& call : rec.Calls()) {
      if (call.Op != platform::CallOp::DrawText) continue;
      EXPECT_EQ(call.Text.find(other.substr(0, 8)), std::string::npos) << call.Text;
      std::string t = call.Text;
      if (!t.empty() && t.back() == '_') t.pop_back();
      shown = shown || t == std::string(c.marks, '*');
    }
    EXPECT_TRUE(shown) << "one mark per character";

    clickOn(keys, *g, g->launcherLayout().connGo);
    awaitJoin(host, keys, *g);
    ASSERT_EQ(g->phase, 0) << g->lcError;
    EXPECT_EQ(g->cl->Money(), c.money);
    EXPECT_EQ(savedToken(), c.saved);
    g.reset();
    for (int k = 0; k < 20; k++) host.pump(1.0 / 120);  // the host lets the guest go
  }
}

// With the token of a pilot who has flown kept for a LAN host, the player clears the token field
// and presses CONNECT: the launcher asks before a new pilot takes the kept one's place. CANCEL
// dials nothing and keeps tokens.json; FORGET PILOT joins as a new pilot whose token tokens.json
// then keeps in place of the old one.
TEST(LauncherToken, ABlankFieldAsksThenKeepsTheNewPilot) {
  apptest::ConfigHome home;
  std::optional<Started> started;
  const std::string addr = hostKeeping({{kKept, flownRecord(1234)}}, started);
  ASSERT_FALSE(addr.empty());
  const std::string tokenFile = home.dir.path + "/vexal/tokens.json";
  const std::string before = apptest::readAll(tokenFile);

  auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
  int dials = 0;
  hooks->Connect = [&dials, connect = hooks->Connect](const std::string& a, const std::string& n,
                                                      const std::string& t) {
    dials++;
    return connect(a, n, t);
  };
  auto g = render::Game::NewLauncher(hooks);
  g->muted = true;
  render::Keys keys;
  auto click = [&](const platform::Rect& r) { clickOn(keys, *g, r); };
  toTokenField(keys, *g, addr);
  backspaces(keys, *g, kKept.size());
  ASSERT_EQ(g->lcToken, "");

  click(g->launcherLayout().connGo);
  EXPECT_TRUE(g->lcConfirmWipe);
  click(g->lcConfirmRects().cancel);
  EXPECT_FALSE(g->lcConfirmWipe);
  EXPECT_EQ(dials, 0);
  EXPECT_EQ(apptest::readAll(tokenFile), before);

  click(g->launcherLayout().connToken);
  backspaces(keys, *g, kKept.size());  // CANCEL showed the kept token again
  click(g->launcherLayout().connGo);
  ASSERT_TRUE(g->lcConfirmWipe);
  click(g->lcConfirmRects().forget);
  awaitJoin(*started, keys, *g);
  ASSERT_EQ(g->phase, 0) << g->lcError;
  EXPECT_EQ(dials, 1);
  EXPECT_EQ(g->cl->Money(), 0);  // a new pilot
  const std::string made = g->cl->Token();
  ASSERT_FALSE(made.empty());
  EXPECT_NE(made, kKept);
  EXPECT_EQ(loadTokens()[addr], made);
  g.reset();
}

// With a token kept for a LAN host, the player clears the token field and presses CONNECT. The
// question says what confirming does; a new pilot that is not made then leaves the page showing
// the kept one (its first four characters, FORGET live), whether the question was cancelled
// (CANCEL, Esc) or the confirmed connect failed (the host had stopped). tokens.json and
// host-accounts.json are untouched.
TEST(LauncherToken, ANewPilotNotMadeShowsTheKeptOneAgain) {
  apptest::ConfigHome home;
  const std::string tokenFile = home.dir.path + "/vexal/tokens.json";
  struct Case {
    const char* name;
    bool hostStopped;
    std::function<void(render::Keys&, render::Game&)> answer;
  } cases[] = {
      {"CANCEL", false, [](render::Keys& k, render::Game& g) { clickOn(k, g, g.lcConfirmRects().cancel); }},
      {"Esc", false,
       [](render::Keys& k, render::Game& g) {
         k.press(platform::Key::Escape);
         k.tick(g);
         k.release(platform::Key::Escape);
         k.tick(g);
       }},
      {"confirmed, the host stopped", true,
       [](render::Keys& k, render::Game& g) {
         clickOn(k, g, g.lcConfirmRects().forget);
         for (int i = 0; i < 2000 && g.lcError.empty(); i++) {
           k.tick(g);
           std::this_thread::sleep_for(5ms);
         }
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Started> host;
    const std::string addr = hostKeeping({{kKept, flownRecord(1234)}}, host);
    ASSERT_FALSE(addr.empty());
    if (c.hostStopped) {
      host->shutdown();
      host.reset();
    }
    const std::string before = apptest::readAll(tokenFile), accounts = bytesOf(hostAccountsPath());
    auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
    auto g = render::Game::NewLauncher(hooks);
    g->muted = true;
    render::Keys keys;
    toTokenField(keys, *g, addr);
    backspaces(keys, *g, kKept.size());
    ASSERT_EQ(g->lcToken, "");
    clickOn(keys, *g, g->launcherLayout().connGo);
    ASSERT_TRUE(g->lcConfirmWipe);
    const std::vector<std::string> asked = drawnTexts(*g);
    EXPECT_TRUE(drew(asked, "Join " + addr + " as a new pilot?"));
    // Before the player chooses: the old pilot is not lost on the host, but to this computer.
    for (const char* line : {"Your old pilot stays on the host, but this computer stops",
                             "using it: once the new one is made, its token replaces the",
                             "old token in tokens.json (the launcher never shows it whole)."}) {
      EXPECT_TRUE(drew(asked, line)) << line;
    }
    for (const std::string& t : asked) EXPECT_EQ(t.find("Forget"), std::string::npos) << t;

    c.answer(keys, *g);
    EXPECT_FALSE(g->lcConfirmWipe);
    EXPECT_EQ(g->phase, 1);
    if (c.hostStopped) {
      EXPECT_NE(g->lcError.find("refused"), std::string::npos) << g->lcError;
    }
    EXPECT_EQ(g->lcToken, kKept);
    EXPECT_TRUE(drew(drawnTexts(*g), render::maskToken(kKept)));
    EXPECT_EQ(apptest::readAll(tokenFile), before);
    EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);
    // FORGET is live: it asks to forget the kept pilot.
    clickOn(keys, *g, g->launcherLayout().connForget);
    EXPECT_TRUE(g->lcConfirmWipe);
    EXPECT_FALSE(g->lcConfirmConnect);
    g.reset();
    if (host) host->shutdown();
  }
}

}  // namespace
}  // namespace app

namespace app {
namespace {

using namespace lctest;

using namespace std::chrono_literals;

// A loopback link in front of a host, as a slow one looks to a joining game: what the game sends
// passes at once; of what the host sends on the first connection only the first lead bytes pass
// (an answer that has begun to arrive), the rest waits in the link. It notes when the game hung
// up that connection. Later connections pass freely. Either end hanging up closes both.
struct heldLink {
  using clock = std::chrono::steady_clock;
  std::string addr;  // dial this
  std::atomic<bool> firstClosed{false};
  std::atomic<clock::rep> firstClosedAt{0};

  heldLink(std::string host, size_t lead) : host(std::move(host)), lead(lead) {
    listenFd = transport::testing::RawListen(addr);
    th = std::thread([this] { run(); });
  }
  ~heldLink() {
    stop = true;
    th.join();
    ::close(listenFd);
  }

 private:
  struct pair {
    int down = -1, up = -1;  // the game's side, the host's
    bool first = false;
    size_t passed = 0;  // host to game
    bool open = true;
  };

  static bool sendAll(int fd, const uint8_t* p, size_t n) {
    while (n > 0) {
      const ssize_t k = ::send(fd, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  void hangUp(pair& p) {
    if (p.first && !firstClosed) {
      firstClosedAt = clock::now().time_since_epoch().count();
      firstClosed = true;
    }
    ::close(p.down);
    ::close(p.up);
    p.open = false;
  }
  // One read from one end to the other; false when that end hung up.
  static bool pass(int from, int to, size_t most) {
    uint8_t buf[16384];
    const ssize_t n = ::recv(from, buf, std::min(most, sizeof buf), 0);
    return n > 0 && sendAll(to, buf, static_cast<size_t>(n));
  }
  void run() {
    std::vector<pair> pairs;
    const auto until = clock::now() + 60s;
    while (!stop && clock::now() < until) {
      std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
      std::vector<std::pair<size_t, bool>> of{{0, false}};  // pair index, host's side
      for (size_t i = 0; i < pairs.size(); i++) {
        pair& p = pairs[i];
        if (!p.open) continue;
        fds.push_back({p.down, POLLIN, 0});
        of.push_back({i, false});
        if (!p.first || p.passed < lead) {
          fds.push_back({p.up, POLLIN, 0});
          of.push_back({i, true});
        }
      }
      if (::poll(fds.data(), fds.size(), 5) <= 0) continue;
      for (size_t f = 1; f < fds.size(); f++) {
        pair& p = pairs[of[f].first];
        if (!p.open || !(fds[f].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        if (!of[f].second) {
          if (!pass(p.down, p.up, SIZE_MAX)) hangUp(p);
          continue;
        }
        const size_t most = p.first ? lead - p.passed : SIZE_MAX;
        uint8_t buf[16384];
        const ssize_t n = ::recv(p.up, buf, std::min(most, sizeof buf), 0);
        if (n <= 0 || !sendAll(p.down, buf, static_cast<size_t>(n))) {
          hangUp(p);
        } else {
          p.passed += static_cast<size_t>(n);
        }
      }
      if (fds[0].revents & POLLIN) {
        const int down = ::accept(listenFd, nullptr, nullptr);
        if (down >= 0) pairs.push_back({down, transport::testing::RawConnect(host), pairs.empty()});
      }
    }
    for (pair& p : pairs) {
      if (p.open) hangUp(p);
    }
  }

  std::string host;
  size_t lead;
  int listenFd = -1;
  std::atomic<bool> stop{false};
  std::thread th;
};

// Esc on the joining page while the answer is still on its way closes the join's connection at
// once, the host lets the pilot go as for any game that closed, and CONNECT straight after joins
// that same pilot (asking again by itself while the host still saves it): never the words of a
// pilot flying in another game window, which a worried player would answer with FORGET.
TEST(Abandoned, AJoinCancelledWhileItsAnswerArrivesLetsItsPilotGo) {
  apptest::ConfigHome home;
  std::optional<Started> host;
  const std::string hostAddr = hostKeeping({{kKept, flownRecord(4321)}}, host);
  ASSERT_FALSE(hostAddr.empty());
  heldLink link(hostAddr, 64);
  saveToken(link.addr, kKept);
  auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
  auto g = render::Game::NewLauncher(hooks);
  g->muted = true;
  render::Keys keys;
  g->lcAddr = link.addr;
  clickOn(keys, *g, g->launcherLayout().homeMulti);
  clickOn(keys, *g, g->launcherLayout().mpDirect);
  ASSERT_EQ(g->lcToken, kKept);
  auto step = [&] {
    host->pump(1.0 / 120);
    keys.tick(*g);
    std::this_thread::sleep_for(5ms);
  };

  clickOn(keys, *g, g->launcherLayout().connGo);
  auto arriving = [&] { return g->lcConnectCh && g->lcConnectCh->Progress.Announced.load() > 0; };
  for (int k = 0; k < 1000 && !arriving(); k++) step();
  ASSERT_TRUE(arriving()) << g->lcError;
  ASSERT_EQ(host->arena->sessions.size(), 2u);  // the host flies the pilot
  tap(keys, *g, platform::Key::Escape);
  const auto esc = heldLink::clock::now();
  EXPECT_EQ(g->lcError, "cancelled");
  for (int k = 0; k < 200 && !link.firstClosed; k++) step();
  ASSERT_TRUE(link.firstClosed) << "the cancelled join's connection is still open 1 s after Esc";
  EXPECT_LT(heldLink::clock::time_point(heldLink::clock::duration(link.firstClosedAt.load())) - esc, 500ms);

  clickOn(keys, *g, g->launcherLayout().connGo);
  const auto asked = heldLink::clock::now();
  for (int k = 0; k < 2000 && g->phase != 0 && g->lcError.empty(); k++) step();
  ASSERT_EQ(g->phase, 0) << g->lcError;
  EXPECT_LT(heldLink::clock::now() - asked, 5s);
  EXPECT_EQ(g->cl->Token(), kKept);
  EXPECT_EQ(g->cl->Money(), 4321);  // the same pilot, not a new one
  g.reset();
  host->shutdown();
}

}  // namespace
}  // namespace app
