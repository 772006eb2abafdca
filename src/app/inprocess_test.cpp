#include <gtest/gtest.h>

#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/inprocess.h"
#include "app/testing_util.h"
#include "base/files.h"
#include "protocol/messages_wire.h"
#include "transport/pipe.h"
#include "transport/tcp.h"
#include "transport/testing.h"

namespace app {
namespace {

// The per-user folder of these tests: saves and host accounts land here, never in $HOME.
using apptest::QuickSingle;
using configHome = apptest::ConfigHome;

TEST(StartSingle, JoinsAsYouWithOrWithoutTheSave) {
  configHome home;
  auto off = startSingle(false, QuickSingle());
  ASSERT_TRUE(off.ok()) << off.error().Text();
  EXPECT_TRUE(off->client->Ready());
  EXPECT_FALSE(off->shutdown);
  ASSERT_NE(off->arena->Player(), nullptr);
  EXPECT_EQ(off->arena->Player()->Pilot, "You");
  off->pump(1.0 / 120);
  off->client->Poll();

  auto on = startSingle(true, QuickSingle());
  ASSERT_TRUE(on.ok());
  ASSERT_TRUE(on->shutdown);
  on->shutdown();
  EXPECT_TRUE(base::FileExists(home.dir.path + "/vexal/save.json"));
}

TEST(StartSingle, ArenaErrorsPassUnchanged) {
  configHome home;
  singleConfig badMap = QuickSingle(), badHull = QuickSingle();
  badMap.mapPath = home.dir.path + "/nosuch.txt";
  badHull.playerShip = "nosuch";
  struct Case {
    singleConfig s;
    std::string prefix;
  } cases[] = {{badMap, "load map: "}, {badHull, "ship \"nosuch\" not found in config"}};
  for (const Case& c : cases) {
    auto st = startSingle(false, c.s);
    ASSERT_FALSE(st.ok()) << c.prefix;
    EXPECT_EQ(st.error().Text().rfind(c.prefix, 0), 0u) << st.error().Text();
  }
}

// Maps with no tiles compile to an empty one-tile map, which the arena's own client takes.
TEST(StartSingle, MapsWithoutTilesStart) {
  configHome home;
  for (const auto& [file, text] : std::vector<std::pair<std::string, std::string>>{
           {"empty.txt", ""}, {"dots.txt", "....\n....\n"}, {"empty.lvl", ""}}) {
    SCOPED_TRACE(file);
    const std::string path = home.dir.path + "/" + file;
    ASSERT_TRUE(base::WriteFileAtomic(path, text).ok());
    singleConfig s = QuickSingle();
    s.mapPath = path;
    auto st = startSingle(false, s);
    ASSERT_TRUE(st.ok()) << st.error().Text();
    EXPECT_TRUE(st->client->Ready());
    st->pump(1.0 / 120);
    st->client->Poll();
    EXPECT_EQ(st->client->Lost(), "");
  }
}

// What an embedded join adds after "client failed to join the embedded server: ".
TEST(StartSingle, AFailedJoinSaysWhy) {
  auto serverSays = [](const protocol::ServerMsg& m, bool close) {
    auto [near, far] = transport::NewPipe();
    auto cl = client::New(std::move(near), "You");
    auto bytes = protocol::EncodeServerFor(m, false);
    if (bytes.ok()) (void)far->SendReliable(*bytes);
    if (close) far->Close();
    (*cl)->Poll();
    return joinFailure(**cl);
  };
  protocol::JoinAck nan;
  nan.Map.Width = nan.Map.Height = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(serverSays({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(nan)}, false),
            "client: message holds a number that is not finite");
  EXPECT_EQ(serverSays({.Kind = protocol::ServerReject,
                        .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"server full"})},
                       true),
            "server refused: server full");
  EXPECT_EQ(serverSays({}, true), "peer closed the connection");
  EXPECT_EQ(serverSays({}, false), "");
}

TEST(StartHost, GuestJoinsOverTCPAndShutdownStopsTheListener) {
  configHome home;
  HostOptions h;
  h.Port = " 0 ";  // any free port; the trimmed text is what is listened on
  h.Bots = 2;
  h.Mode = "ffa";
  auto st = startHost(QuickSingle(), h);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  EXPECT_EQ(st->arena->Player()->Pilot, "You");  // an empty callsign joins as "You"
  const std::string addr = st->hostAddr();
  const std::string port = addr.substr(addr.rfind(':') + 1);

  auto conn = transport::Dial("127.0.0.1:" + port);
  ASSERT_TRUE(conn.ok()) << conn.error().Text();
  auto guest = client::New(std::move(*conn), "Guest");
  ASSERT_TRUE(guest.ok());
  for (int k = 0; k < 500 && !(*guest)->Ready(); k++) {
    st->pump(1.0 / 120);
    (*guest)->Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  EXPECT_TRUE((*guest)->Ready());
  EXPECT_FALSE((*guest)->Token().empty());  // a host keeps accounts

  // The same port is taken now.
  HostOptions again = h;
  again.Port = port;
  auto clash = startHost(QuickSingle(), again);
  ASSERT_FALSE(clash.ok());
  EXPECT_EQ(clash.error().Text().rfind("can't host on port " + port + " (already in use?): ", 0), 0u)
      << clash.error().Text();

  st->shutdown();
  EXPECT_TRUE(base::FileExists(hostAccountsPath()));
  EXPECT_EQ(hostAccountsPath(), home.dir.path + "/vexal/host-accounts.json");
  EXPECT_FALSE(transport::Dial("127.0.0.1:" + port).ok());
}

// A host out of file descriptors keeps accepting once some are free again. The host runs in a
// child process with a low open-file limit; a burst of connections from here goes past it, then
// closes, and a client joins after it.
TEST(StartHost, AcceptOutlivesRunningOutOfDescriptors) {
  configHome home;
  int portPipe[2], stopPipe[2];
  ASSERT_EQ(pipe(portPipe), 0);
  ASSERT_EQ(pipe(stopPipe), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(portPipe[0]);
    close(stopPipe[1]);
    // Room for what is open now and the host's own, and for a few dozen connections.
    int open = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) open++;
    const rlimit lim{rlim_t(open + 40), rlim_t(open + 40)};
    if (setrlimit(RLIMIT_NOFILE, &lim) != 0) _exit(3);
    HostOptions h;
    h.Port = "0";
    h.Bots = 0;
    h.Mode = "ffa";
    auto st = startHost(QuickSingle(), h);
    if (!st.ok()) _exit(2);
    const std::string addr = st->hostAddr() + "\n";
    if (write(portPipe[1], addr.data(), addr.size()) != ssize_t(addr.size())) _exit(4);
    close(portPipe[1]);
    for (;;) {
      pollfd p{stopPipe[0], POLLIN, 0};
      if (poll(&p, 1, 4) != 0) break;
      st->pump(1.0 / 120);
    }
    _exit(0);
  }
  close(portPipe[1]);
  close(stopPipe[0]);
  std::string addr;
  char ch;
  while (read(portPipe[0], &ch, 1) == 1 && ch != '\n') addr += ch;
  close(portPipe[0]);
  ASSERT_FALSE(addr.empty()) << "the host did not start";
  const std::string port = addr.substr(addr.rfind(':') + 1);

  const auto join = [&](const char* name) -> std::unique_ptr<client::Client> {
    auto conn = transport::Dial("127.0.0.1:" + port);
    EXPECT_TRUE(conn.ok()) << conn.error().Text();
    if (!conn.ok()) return nullptr;
    auto c = client::New(std::move(*conn), name);
    EXPECT_TRUE(c.ok());
    if (!c.ok()) return nullptr;
    for (int k = 0; k < 3000 && !(*c)->Ready() && (*c)->Lost().empty(); k++) {
      (*c)->Poll();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE((*c)->Ready()) << name << ": " << (*c)->Lost();
    return std::move(*c);
  };
  // A player already on the host when the burst comes, and a connection that came and went. They
  // also have the host meet, before its descriptors run out, every connection and thread type the
  // sanitizer build checks: that check opens a pipe the first time it meets a type, and reports a
  // sound object as broken when it cannot.
  auto early = join("Early");
  ASSERT_NE(early, nullptr);
  close(transport::testing::RawConnect("127.0.0.1:" + port));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // the host lets it go

  std::vector<int> burst;
  for (int i = 0; i < 200; i++) burst.push_back(transport::testing::RawConnect("127.0.0.1:" + port));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // the host meets its limit
  for (int fd : burst) close(fd);

  auto late = join("Late");
  EXPECT_NE(late, nullptr);
  late.reset();
  early.reset();
  close(stopPipe[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

}  // namespace
}  // namespace app
