#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "app/inprocess.h"
#include "app/log.h"
#include "app/shell.h"
#include "app/tokens.h"
#include "base/format.h"
#include "replay/recorder.h"
#include "transport/tcp.h"

namespace app {
namespace {

constexpr auto kJoinWait = std::chrono::seconds(5);
constexpr auto kJoinPoll = std::chrono::milliseconds(10);
constexpr auto kRemoteInterp = std::chrono::milliseconds(100);

// Every in-process game of the command line joins as "You"; -name is for remote servers only.
singleConfig singleFrom(const Options& o) {
  singleConfig s;
  s.shipsPath = o.ships;
  s.mapPath = o.map;
  s.seed = o.seed;
  s.playerShip = o.ship;
  s.botShips = {o.bot, o.bot2, o.bot3};
  s.extraBots = o.bots;
  s.mode = o.mode;
  s.name = "You";
  return s;
}

base::Error notBuilt(const char* what) {
  return base::Errorf("%s is not available in this build", what);
}

}  // namespace

base::Status runRemote(const Options& o) {
  auto conn = transport::Dial(o.connect);
  if (!conn.ok()) return base::Errorf("connect to %s: %v", o.connect, conn.error());
  const TokenTable tokens = loadTokens();
  auto known = tokens.find(o.connect);
  auto cl = client::NewWithToken(std::move(*conn), o.name, known == tokens.end() ? "" : known->second);
  if (!cl.ok()) return base::Errorf("join %s: %v", o.connect, cl.error());
  // A refusal or a closed connection is not looked at: the wait simply runs out.
  const auto deadline = std::chrono::steady_clock::now() + kJoinWait;
  for (;;) {
    (*cl)->Poll();
    if ((*cl)->Ready()) break;
    if (std::chrono::steady_clock::now() > deadline) return base::Errorf("timed out joining %s", o.connect);
    std::this_thread::sleep_for(kJoinPoll);
  }
  saveToken(o.connect, (*cl)->Token());
  (*cl)->SetInterpDelay(kRemoteInterp);

  return notBuilt("the play screen");
}

base::Status runSingleScreenshot(const Options& o) {
  // Local save off: a screenshot run neither reads nor writes the pilot save.
  auto st = startSingle(false, singleFrom(o));
  if (!st.ok()) return st.error();
  return notBuilt("the play screen");
}

base::Status runLauncherScreenshot(const Options&) {
  return notBuilt("the launcher screenshot (-shotlauncher)");
}

base::Status runRecordedPath(const Options& o) {
  const singleConfig s = singleFrom(o);
  const server::Config cfg = server::SingleArenaConfig(s, true);
  auto st = embeddedJoin(cfg, s.name, "client failed to join the embedded server");
  if (!st.ok()) return st.error();
  return notBuilt("the play screen");
}

// Until the launcher exists, its path starts single player with the local save, as the
// launcher's SINGLE PLAYER would.
base::Status runLauncherPath(const Options& o) {
  auto st = startSingle(true, singleFrom(o));
  if (!st.ok()) return st.error();
  return notBuilt("the play screen");
}

}  // namespace app
