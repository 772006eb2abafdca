#include <sys/stat.h>

#include <cstdio>

#include <chrono>
#include <ctime>
#include <thread>

#include "app/inprocess.h"
#include "app/launcher_hooks.h"
#include "app/join_wait.h"
#include "app/log.h"
#include "app/shell.h"
#include "app/tokens.h"
#include "base/format.h"
#include "platform/game.h"
#include "render/game.h"
#include "render/launcher/retry.h"
#include "render/launcher/text.h"
#include "render/lost_words.h"
#include "replay/play.h"
#include "replay/recorder.h"
#include "server/join_refusal.h"
#include "server/session.h"
#include "sim/world.h"
#include "transport/address.h"
#include "transport/tcp.h"

namespace app {
namespace {

constexpr auto kJoinWait = std::chrono::seconds(5);
constexpr auto kJoinPoll = std::chrono::milliseconds(10);
constexpr auto kJoinToldEvery = std::chrono::seconds(3);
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

struct windowSetup {
  std::string title;
  bool resizable = false;  // false leaves the framework's default, a fixed-size window
  bool fullscreen = false;
};

void setupWindow(render::Game& game, const Options& o, const windowSetup& w) {
  platform::SetWindowSize(o.winw, o.winh);
  platform::SetWindowTitle(w.title);
  if (w.resizable) platform::SetWindowResizable(true);
  // A size asked for on the command line is the window's: the launcher, a join and a recording
  // open that window instead of going full screen (the video page still switches).
  platform::SetFullscreen(w.fullscreen && !o.sized);
  game.SetFullscreenShown(w.fullscreen && !o.sized);
  platform::SetTPS(120);
}

// The play screen writes the PNG itself and only says so on standard error when it cannot, so
// the shell checks that this run left a file: a screenshot that was not written is a failure.
struct shotCheck {
  std::string path;
  timespec start{};
  explicit shotCheck(std::string p) : path(std::move(p)) {
    // File times come from the coarse clock; compare against the same one.
    clock_gettime(CLOCK_REALTIME_COARSE, &start);
  }
  base::Status written() const {
    struct stat st {};
    const bool fresh = ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
                       (st.st_mtim.tv_sec > start.tv_sec ||
                        (st.st_mtim.tv_sec == start.tv_sec && st.st_mtim.tv_nsec >= start.tv_nsec));
    if (!fresh) return base::Errorf("screenshot: %s was not written", path);
    return base::Ok();
  }
};

// Runs the frame loop; with a screenshot path, also checks that the picture was written.
base::Status runLoop(render::Game& game, const std::string& shotPath) {
  std::optional<shotCheck> shot;
  if (!shotPath.empty()) shot.emplace(shotPath);
  base::Status s = platform::RunGame(game);
  if (!s) return s;
  if (shot) return shot->written();
  return base::Ok();
}

void applyDisplayFlags(render::Game& game, const Options& o) {
  game.SetShowStats(o.stats);
  game.SetMaxRenderH(o.maxh);
}

std::shared_ptr<render::Launcher> launcherFrom(const Options& o) {
  return std::make_shared<render::Launcher>(launcherHooks(o.launcherstyle, o.music, o.launcherfont, singleFrom(o)));
}

}  // namespace

base::Status awaitRemoteJoin(client::Client& c, const std::string& addr) {
  return awaitRemoteJoin(c, addr, joinWait(kJoinWait, kFirstByteWait), [] { std::this_thread::sleep_for(kJoinPoll); });
}

base::Status awaitRemoteJoin(client::Client& c, const std::string& addr, joinWait wait,
                             const std::function<void()>& pause) {
  // How far the answer has come goes to the output every few seconds, in the launcher's words; a
  // join that takes less than a second says nothing.
  auto told = wait.started - kJoinToldEvery + std::chrono::seconds(1);
  for (;;) {
    c.Poll();
    if (c.Ready()) break;
    if (std::string why = joinFailure(c); !why.empty()) return base::Errorf("join %s: %s", addr, why);
    const transport::Arrived arrived = c.Arrival();
    if (wait.Over(arrived)) return base::Error(wait.Failure(addr));
    if (const auto [of, have] = wait.Shown(arrived); of > 0 && wait.now() - told >= kJoinToldEvery) {
      told = wait.now();
      Logf("%s", render::mapArrivingLine(have, of));
    }
    pause();
  }
  saveToken(addr, c.Token());
  // A server that went away right after its answer is reported now, not after a window and a
  // frame.
  c.Poll();
  if (!c.Lost().empty()) return base::Errorf("connection to %s lost: %s", addr, c.Lost());
  return base::Ok();
}

namespace {

// A join on the kept token. A pilot the host still flies in a game gone silent, or still saves
// from a game that has just closed, is asked for again by itself for a while, as the launcher does
// and with its words; a pilot flying in a game the host still hears from, or any other refusal,
// ends it at once.
base::Result<std::unique_ptr<client::Client>> joinRemote(const Options& o) {
  const TokenTable tokens = loadTokens();
  auto known = tokens.find(o.connect);
  const std::string token = known == tokens.end() ? "" : known->second;
  // The arena keeps only the first 16 printable characters of a callsign; sending no more keeps
  // a long -name from making the join larger than a host takes.
  const std::string callsign = server::sanitizeCallsign(o.name, {});
  render::flyingRetry retry;
  for (;;) {
    auto conn = transport::Dial(o.connect);
    if (!conn.ok()) return base::Errorf("connect to %s: %v", o.connect, conn.error());
    std::shared_ptr<transport::Conn> link = std::move(*conn);
    auto cl = client::NewWithToken(link, callsign, token);
    if (!cl.ok()) return base::Errorf("join %s: %v", o.connect, cl.error());
    base::Status joined = awaitRemoteJoin(**cl, o.connect);
    if (joined) return std::move(*cl);
    const std::string why = (*cl)->Rejected();
    link->Close();
    if (why == server::kPilotFlyingReason) {
      return base::Errorf("join %s: your pilot is flying in another game window on this host: close that game, then connect again",
                          o.connect);
    }
    const bool closing = why == server::kPilotClosingReason;
    if (why != server::kPilotSilentReason && !closing) return joined.error();
    const auto now = render::flyingRetry::clock::now();
    // The words again whenever the case changes: a game that closed is saved in a moment.
    const bool tell = !retry.active() || retry.closing != closing;
    retry.closing = closing;
    if (!retry.again(now)) {
      return base::Errorf("join %s: your pilot still flies on the host: close your other game, then connect again", o.connect);
    }
    if (tell) {
      Logf("%s", closing ? render::closingWaitTitle() : render::flyingWaitTitle(o.connect));
      Logf("%s", closing ? render::closingWaitLine(retry.secondsLeft(now)) : render::flyingWaitLine(retry.secondsLeft(now)));
    }
    std::this_thread::sleep_until(retry.next);
  }
}

}  // namespace

base::Status runRemote(const Options& o) {
  // A bad port is named as such before anything is dialled.
  if (base::Status ok = transport::CheckAddress(o.connect); !ok) {
    return base::Errorf("connect to %s: %v", o.connect, ok.error());
  }
  auto cl = joinRemote(o);
  if (!cl.ok()) return cl.error();
  client::Client& c = **cl;
  c.SetInterpDelay(kRemoteInterp);

  auto game = render::Game::New(&c, nullptr);
  applyDisplayFlags(*game, o);
  if (!o.screenshot.empty()) game->EnableScreenshot(o.screenshot, o.shotframes);
  setupWindow(*game, o, {"Vexal — " + o.connect, true, o.screenshot.empty()});
  base::Status played = runLoop(*game, o.screenshot);
  // The play screen quits when the server is lost; that outranks whatever else went wrong.
  if (!c.Lost().empty()) return base::Error(render::lostWords(o.connect, c.Lost()));
  return played;
}

base::Status runSingleScreenshot(const Options& o) {
  // Local save off: a screenshot run neither reads nor writes the pilot save.
  auto st = startSingle(false, singleFrom(o));
  if (!st.ok()) return st.error();
  auto game = render::Game::New(st->client.get(), st->pump);
  applyDisplayFlags(*game, o);
  game->EnableScreenshot(o.screenshot, o.shotframes);
  setupWindow(*game, o, {"Vexal", false, false});
  return runLoop(*game, o.screenshot);
}

base::Status runLauncherScreenshot(const Options& o) {
  auto game = render::Game::NewLauncher(launcherFrom(o));
  game->SetMaxRenderH(o.maxh);
  game->EnableScreenshot(o.screenshot, o.shotframes);
  setupWindow(*game, o, {"Vexal", false, false});
  return runLoop(*game, o.screenshot);
}

base::Status runRecordedPath(const Options& o) {
  const singleConfig s = singleFrom(o);
  const server::Config cfg = server::SingleArenaConfig(s, true);
  auto st = embeddedJoin(cfg, s.name, "client failed to join the embedded server");
  if (!st.ok()) return st.error();
  auto rec = std::make_shared<replay::Recorder>(replay::NewRecorder(st->arena->Player(), cfg));
  rec->Watch(*st->arena);
  auto game = render::Game::New(st->client.get(), st->pump);
  game->SetInputRecorder([rec](const sim::Input& in) { rec->Record(in); });
  applyDisplayFlags(*game, o);
  setupWindow(*game, o, {"Vexal — recording", true, true});
  base::Status loop = runLoop(*game, "");
  if (!loop) return loop;
  // However the window was left: the pilot first, then the recording.
  st->arena->Save();
  if (base::Status saved = rec->Save(o.record); !saved) {
    Logf("save replay: %v", saved.error());
  } else {
    Logf("recorded %d ticks to %s; replay with: vexal -replay %s", rec->Len(), o.record, o.record);
  }
  return base::Ok();
}

base::Status runReplayPath(const Options& o) {
  auto rec = replay::Load(o.replay);
  if (!rec) return rec.error();
  auto played = replay::Play(*rec);
  if (!played) return base::Errorf("replay %s: %s", o.replay, played.error().Text());
  std::printf("replayed %lld steps of %s: world digest %016llx\n", static_cast<long long>(rec->Inputs.size()),
              o.replay.c_str(), static_cast<unsigned long long>(sim::Digest((*played)->world)));
  return base::Ok();
}

base::Status runLauncherPath(const Options& o) {
  auto game = render::Game::NewLauncher(launcherFrom(o));
  applyDisplayFlags(*game, o);
  setupWindow(*game, o, {"Vexal", true, true});
  base::Status s = runLoop(*game, "");
  // Closing the window skips the in-loop quit, which is where the hook runs otherwise.
  if (s) game->Shutdown();
  return s;
}

}  // namespace app
