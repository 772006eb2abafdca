#include "app/inprocess.h"

#include <malloc.h>

#include <chrono>
#include <thread>

#include "base/files.h"
#include "base/format.h"
#include "base/utf8.h"
#include "transport/address.h"
#include "transport/pipe.h"
#include "transport/tcp.h"

namespace app {

// How long the accept task waits after a failed accept before it tries again.
constexpr auto kAcceptRetry = std::chrono::milliseconds(50);

// Blocks of this size and above get mappings of their own on a host.
constexpr int kMapAbove = 128 << 10;

// The host's listener and the task that accepts on it.
struct acceptTask {
  std::unique_ptr<transport::Listener> ln;
  std::thread th;

  // Closing the listener ends a waiting Accept, so the task ends and can be waited for.
  void stop() {
    if (ln) ln->Close();
    if (th.joinable()) th.join();
  }
  ~acceptTask() { stop(); }
};

Started::~Started() {
  if (accept) accept->stop();
}

std::string Started::hostAddr() const { return accept && accept->ln ? accept->ln->Addr() : ""; }

std::string hostAccountsPath() {
  auto dir = base::UserConfigDir();
  if (!dir.ok() || dir->empty()) return "";
  return *dir + "/vexal/host-accounts.json";
}

std::string joinFailure(const client::Client& c) {
  if (!c.Refused().empty()) return c.Refused();
  if (!c.Rejected().empty()) return "server refused: " + c.Rejected();
  return c.Lost();
}

base::Result<Started> embeddedJoin(const server::Config& cfg, const std::string& callsign,
                                   const std::string& failText, int64_t bots) {
  auto built = server::NewArena(cfg);
  if (!built.ok()) return built.error();
  Started st;
  st.arena = std::shared_ptr<server::Arena>(std::move(*built));
  if (bots >= 0) st.arena->SetBotCount(bots);
  auto [clientEnd, serverEnd] = transport::NewPipe();
  st.arena->Attach(std::move(serverEnd));
  auto cl = client::New(std::move(clientEnd), callsign);
  if (!cl.ok()) return cl.error();
  st.client = std::move(*cl);
  // Over the pipe one tick adopts the connection and answers the join; one poll reads it.
  st.arena->Tick(0);
  st.client->Poll();
  if (!st.client->Ready()) {
    std::string why = joinFailure(*st.client);
    if (why.empty()) why = "no answer to the join";
    return base::Errorf("%s: %s", failText, why);
  }
  st.pump = [arena = st.arena](double dt) { arena->Tick(dt); };
  return st;
}

base::Result<Started> startSingle(bool loadSave, singleConfig s) {
  auto st = embeddedJoin(server::SingleArenaConfig(s, loadSave), s.name,
                         "client failed to join the embedded server");
  if (!st.ok()) return st;
  if (loadSave) st->shutdown = [arena = st->arena] { arena->Save(); };
  return st;
}

base::Result<Started> startHost(singleConfig s, HostOptions h) {
  const std::string port = [&] {
    std::string p(base::TrimSpace(h.Port));
    return p.empty() ? std::string("7000") : p;
  }();
  // Checked before the arena is built: a port out of range would wrap, not fail. Port 0 (the
  // system picks) is for tests; the host page offers only 1 to 65535.
  if (base::Status ok = transport::CheckAddress(":" + port, true); !ok) return ok.error();
  server::Config cfg;
  cfg.ShipsPath = s.shipsPath;
  cfg.MapPath = h.MapPath;
  cfg.Seed = s.seed;
  cfg.PlayerShip = s.playerShip;
  cfg.BotShips = s.botShips;
  cfg.LoadSave = true;
  cfg.AccountsPath = hostAccountsPath();
  cfg.SnapshotHz = 60;
  cfg.Mode = h.Mode;
  cfg.MaxPlayers = h.MaxPlayers;
  cfg.IdleTimeout = 45;
  auto st = embeddedJoin(cfg, h.Name.empty() ? "You" : h.Name, "host failed to join its own arena",
                         h.Bots);
  if (!st.ok()) return st;

  // Large blocks (frame bodies above all, which hostile clients can make many of) are mapped
  // and unmapped on their own. Left to itself the allocator raises that threshold after the
  // first such block is freed and then keeps them in per-thread arenas, one per reader thread,
  // that it never gives back.
  mallopt(M_MMAP_THRESHOLD, kMapAbove);
  auto ln = transport::Listen(":" + port, server::kClientFrames);
  if (!ln.ok()) return base::Errorf("can't host on port %s (already in use?): %w", port, ln.error());
  auto task = std::make_shared<acceptTask>();
  task->ln = std::move(*ln);
  // The task touches only the listener and Attach, which guards itself. It holds the arena so
  // that whichever owner goes last, the arena is never gone while the task runs. It ends only
  // when the listener is closed: any other accept error (out of descriptors, buffers or memory)
  // passes once connections close, so it waits a little and accepts again; the connections that
  // came meanwhile wait in the listen backlog.
  task->th = std::thread([ln = task->ln.get(), arena = st->arena] {
    for (;;) {
      auto conn = ln->Accept();
      if (conn.ok()) {
        arena->Attach(std::move(*conn));
        continue;
      }
      if (ln->Closed()) return;
      std::this_thread::sleep_for(kAcceptRetry);
    }
  });
  st->accept = task;
  st->shutdown = [task, arena = st->arena] {
    task->stop();
    arena->Shutdown();
    arena->Save();
  };
  return st;
}

}  // namespace app
