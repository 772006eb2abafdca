#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app/launcher_hooks.h"
#include "app/testing_util.h"
#include "app/version_check.h"
#include "transport/tcp.h"

namespace app {
namespace {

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

TEST(LauncherHooks, OnlineAddressAndLANAddress) {
  setenv("VEXAL_SERVER", "", 1);
  EXPECT_EQ(officialAddr(), std::string(kOnlineHost) + ":7000");
  setenv("VEXAL_SERVER", "example.org:7100", 1);
  EXPECT_EQ(officialAddr(), "example.org:7100");
  unsetenv("VEXAL_SERVER");
  EXPECT_FALSE(localLANAddr().empty());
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
  EXPECT_EQ(manifestURL(), std::string(kSiteURL) + "/vexal/version.json");
}

}  // namespace
}  // namespace app
