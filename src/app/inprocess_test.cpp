#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <thread>

#include "app/inprocess.h"
#include "app/testing_util.h"
#include "base/files.h"
#include "protocol/messages_wire.h"
#include "transport/pipe.h"
#include "transport/tcp.h"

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

}  // namespace
}  // namespace app
