// The launcher's hook record and what travels through it. The launcher starts nothing itself:
// every start, join, token or network access comes through these functions, which the
// application shell fills; each function may be absent.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/oneslot.h"

namespace client {
class Client;
}

namespace render {

// One map offered on the host page; an empty path is the arena's default map.
struct HostMap {
  std::string Label;
  std::string Path;
};

// The host page's settings.
struct HostOptions {
  std::string Name;  // callsign; "" joins as "You"
  std::string Port;  // "" = 7000
  std::string MapPath;
  std::string Mode;
  int64_t Bots = 0;
  int64_t MaxPlayers = 0;
};

// A joined game handed to the play screen. Client stays valid while Owner lives; Owner holds
// whatever the game runs on (the in-process arena and its tasks, or the remote connection).
struct LaunchResult {
  client::Client* Client = nullptr;
  std::function<void(double)> Pump;  // steps the local arena; empty for remote play
  std::function<void()> Shutdown;    // run once when the game ends; may be empty
  std::shared_ptr<void> Owner;
};

struct ConnectResult {
  LaunchResult Result;             // empty when Err is set
  std::optional<base::Error> Err;
  // The host turned the join away because this pilot flies there already, in a game it has not
  // heard from for a while (one that froze or lost its link), which it lets go by itself.
  bool PilotFlying = false;
  // ... in a game that has just closed, which the host is still saving: asked for again too.
  bool PilotClosing = false;
  // ... in a game it still hears from: another game window of the player's, to close first.
  bool PilotInAnotherGame = false;
};

struct VersionResult {
  std::string Latest;  // the newest release's version text
  int64_t Protocol = 0;
  std::optional<base::Error> Err;
};

// What the launcher says of a start or join the player gave up on (Esc), and what such a join
// ends with.
inline constexpr const char* kCancelledText = "cancelled";

// How much of a join's answer (the map, mostly) has arrived: the length its frame announced (0
// until its header is in) and the bytes of it read so far. The join's task writes it, the
// launcher's joining page reads it.
struct JoinProgress {
  std::atomic<uint64_t> Announced{0};
  std::atomic<uint64_t> Received{0};
};

// A start's or a join's one result; a join also tells meanwhile how far its answer has come.
struct startChan {
  bool Send(ConnectResult r) { return slot.Send(std::move(r)); }
  std::optional<ConnectResult> TryTake() { return slot.TryTake(); }
  // The launcher no longer waits (Esc): what the task has open is closed at once by its closer
  // (a connection's close: a few system calls, never a wait), and a join ends at its next look,
  // so the host lets the pilot go as for any game that closed, before another CONNECT reaches it.
  void Cancel() {
    std::lock_guard<std::mutex> lock(closeMu);
    cancelled.store(true, std::memory_order_relaxed);
    if (closer) closer();
  }
  bool Cancelled() const { return cancelled.load(std::memory_order_relaxed); }
  // Set by the task while it holds something to close on Cancel, run at once when that came
  // first; set empty before the task lets go of what it closes.
  void SetCloser(std::function<void()> fn) {
    std::lock_guard<std::mutex> lock(closeMu);
    closer = std::move(fn);
    if (closer && cancelled.load(std::memory_order_relaxed)) closer();
  }
  JoinProgress Progress;

 private:
  base::OneSlot<ConnectResult> slot;
  std::atomic<bool> cancelled{false};
  std::mutex closeMu;
  std::function<void()> closer;
};
using versionChan = base::OneSlot<VersionResult>;

struct Launcher {
  std::function<std::shared_ptr<startChan>()> StartSingle;
  std::function<std::shared_ptr<startChan>(const std::string& addr, const std::string& callsign,
                                           const std::string& token)>
      Connect;
  std::function<std::shared_ptr<startChan>(const HostOptions&)> StartHost;
  std::vector<HostMap> HostMaps;
  std::string OnlineAddr;
  std::string HostIP;
  std::function<std::string(const std::string& addr)> LoadToken;
  std::function<void(const std::string& addr, const std::string& token)> SaveToken;
  std::function<void(const std::string& addr)> WipeToken;
  std::string TokenPath;
  std::string Version;
  std::function<std::shared_ptr<versionChan>()> CheckVersion;
  std::function<void()> OpenDownloads;
  std::string Style;
  int Music = 0;
  int Font = 0;
};

}  // namespace render
