// A flooding server on loopback and a remote client in a process of its own, for the measuring
// tools that play the real client against a hostile snapshot stream: the server answers the join
// and then sends a fixed round of snapshots, 60 times a second or in bursts; the client joins as the
// executable's remote path does and plays in the platform's frame loop under the current display,
// counting its updates and frames each second. Header-only, for bench programs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "config/rules.h"
#include "platform/game.h"
#include "protocol/messages.h"
#include "render/game.h"
#include "transport/tcp.h"

namespace remoteflood {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

// The own ship's id and where it sits: the middle of a 4,000 px arena.
inline constexpr uint64_t kOwnShip = 1;
inline constexpr double kOwnX = 2000, kOwnY = 2000;

inline Bytes encode(const protocol::ServerMsg& m) {
  auto b = protocol::EncodeServerFor(m, true);
  if (!b.ok()) {
    std::fprintf(stderr, "encode: %s\n", b.error().Text().c_str());
    std::exit(1);
  }
  const auto n = static_cast<uint32_t>(b->size());
  Bytes out(4 + b->size());
  for (int i = 0; i < 4; i++) out[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(b->begin(), b->end(), out.begin() + 4);
  return out;
}

inline Bytes encodeSnapshot(const snapshot::World& w) {
  return encode({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
}

inline bool sendAll(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (k <= 0) return false;
    off += static_cast<size_t>(k);
  }
  return true;
}

inline long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

inline snapshot::Ship ship(uint64_t id, double x, double y = kOwnY) {
  snapshot::Ship s;
  s.ID = id;
  s.Alive = true;
  s.Pos = {x, y};
  s.Stats = {.MaxThrust = 600, .MaxSpeed = 300, .RotationSpeed = 4, .Radius = 14, .MaxEnergy = 1000};
  s.Energy = 1000;
  return s;
}

// The join acknowledgement: the own ship in a plain 4,000 px arena with the built-in rules.
inline Bytes joinAck() {
  protocol::JoinAck ack;
  ack.ShipID = kOwnShip;
  ack.Map.Width = ack.Map.Height = 4000;
  ack.Map.Wall = 16;
  ack.Map.Bounce = 0.5;
  ack.Rules = config::BuiltinGame();
  ack.State.OwnedHulls = {"warbird"};
  return encode({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
}

// One second of the client's play.
struct Second {
  long updates = 0, frames = 0;
  double updateMs = 0, drawMs = 0;  // spent updating and submitting frames
  double longestMs = 0;             // the longest update
};

// What a tool adds to the client's run: a look after every update, a text of its own appended to
// each second's line, and the summary at the end (after the slowest-second line).
struct Probe {
  std::function<void()> afterUpdate = [] {};
  std::function<std::string()> second = [] { return std::string(); };
  std::function<void()> end = [] {};
};

// The play screen as the frame loop drives it, counting each second and ending the loop after
// the given seconds.
struct counted final : platform::Game {
  render::Game& g;
  int seconds;
  Probe& probe;
  Clock::time_point mark = Clock::now();
  Second now;
  std::vector<Second> perSecond;
  counted(render::Game& game, int s, Probe& p) : g(game), seconds(s), probe(p) {}
  base::Status Update() override {
    // A second without an update counts too: it is the slowest kind.
    while (Clock::now() - mark >= std::chrono::seconds(1)) {
      perSecond.push_back(now);
      std::printf("  second %2zu: %4ld updates, %3ld frames (%3.0f ms updating, %3.0f ms drawing, longest update %2.0f ms)%s\n",
                  perSecond.size(), now.updates, now.frames, now.updateMs, now.drawMs, now.longestMs,
                  probe.second().c_str());
      std::fflush(stdout);
      now = {};
      mark += std::chrono::seconds(1);
    }
    now.updates++;
    if (static_cast<int>(perSecond.size()) >= seconds) return platform::Termination();
    const auto t = Clock::now();
    base::Status st = g.Update();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    now.updateMs += ms;
    now.longestMs = std::max(now.longestMs, ms);
    probe.afterUpdate();
    return st;
  }
  // The submission of the frame; the renderer's own work on it comes with the next frame.
  void Draw(const platform::Image& screen) override {
    now.frames++;
    const auto t = Clock::now();
    g.Draw(screen);
    now.drawMs += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  }
  platform::Size Layout(int w, int h) override { return g.Layout(w, h); }
};

// The client's process: joins, plays until done, reports the slowest second after the first
// three (the window opening) and ends the process.
[[noreturn]] inline void runClient(const std::string& addr, int seconds, Probe& probe) {
  auto conn = transport::Dial(addr);
  if (!conn.ok()) _exit(2);
  auto made = client::New(std::move(*conn), "You");
  if (!made.ok()) _exit(2);
  client::Client& c = **made;
  for (int i = 0; i < 500 && !c.Ready(); i++) {
    c.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!c.Ready()) _exit(3);
  c.SetInterpDelay(std::chrono::milliseconds(100));
  auto game = render::Game::New(&c, nullptr);
  platform::SetWindowSize(1280, 720);
  platform::SetTPS(120);
  counted loop(*game, seconds, probe);
  base::Status st = platform::RunGame(loop);
  if (!st.ok()) std::fprintf(stderr, "frame loop: %s\n", st.error().Text().c_str());
  if (!c.Lost().empty()) std::fprintf(stderr, "lost: %s\n", c.Lost().c_str());
  long u = 0, f = 0;
  double longest = 0;
  std::vector<long> updates;
  for (size_t k = 3; k < loop.perSecond.size(); k++) {
    if (k == 3 || loop.perSecond[k].updates < u) u = loop.perSecond[k].updates;
    if (k == 3 || loop.perSecond[k].frames < f) f = loop.perSecond[k].frames;
    longest = std::max(longest, loop.perSecond[k].longestMs);
    updates.push_back(loop.perSecond[k].updates);
  }
  std::sort(updates.begin(), updates.end());
  std::printf("  slowest second after the first three: %ld updates, %ld frames\n", u, f);
  std::printf("  after the first three: median %ld updates a second, longest update %.0f ms\n",
              updates.empty() ? 0 : updates[updates.size() / 2], longest);
  probe.end();
  std::fflush(stdout);
  _exit(0);  // the window and its threads go with the process
}

// How the server sends: perWrite snapshots at a time, in one write, every so often; what its side
// does once the client is forked off (move itself to other cores, say); and, above 0, after how
// many snapshots it closes the connection.
struct Pace {
  size_t perWrite = 1;
  std::chrono::microseconds every{16667};
  std::function<void()> serverSide = [] {};
  size_t closeAfter = 0;
};

// One run: the server here sends ack and then snaps round and round, paced, to a client forked
// off with the probe; prints the child's peak memory and gives its exit status.
inline int serve(const Bytes& ack, const std::vector<Bytes>& snaps, int seconds, Probe& probe,
                 const Pace& pace = {}) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(lfd, 1) != 0) return 1;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string addr = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  const std::string configDir = "/tmp/vexal-flood-" + std::to_string(getpid());
  pid_t child = fork();
  if (child == 0) {
    close(lfd);
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    runClient(addr, seconds, probe);
  }
  pace.serverSide();
  pollfd p{lfd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) {
    std::fprintf(stderr, "the client did not connect\n");
    kill(child, SIGTERM);
    return 1;
  }
  int fd = accept(lfd, nullptr, nullptr);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sendAll(fd, ack);

  std::atomic<bool> stop{false};
  std::thread reader([&] {  // what the client sends is read and dropped
    uint8_t buf[65536];
    while (!stop) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 50) != 1) continue;
      if (recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
  });
  std::thread writer([&] {
    auto next = Clock::now();
    Bytes burst;
    for (size_t k = 0; !stop;) {
      if (pace.closeAfter > 0 && k >= pace.closeAfter) {
        shutdown(fd, SHUT_RDWR);
        return;
      }
      burst.clear();
      for (size_t i = 0; i < pace.perWrite && (pace.closeAfter == 0 || k < pace.closeAfter); i++, k++) {
        const Bytes& b = snaps[k % snaps.size()];
        burst.insert(burst.end(), b.begin(), b.end());
      }
      if (!sendAll(fd, burst)) return;
      next += pace.every;
      std::this_thread::sleep_until(next);
    }
  });
  long peak = 0;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    peak = std::max(peak, rssKiB(child));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  stop = true;
  shutdown(fd, SHUT_RDWR);
  writer.join();
  reader.join();
  close(fd);
  close(lfd);
  std::error_code ec;
  std::filesystem::remove_all(configDir, ec);  // the client's settings folder of this run
  std::printf("  peak resident %ld MiB\n", peak / 1024);
  std::fflush(stdout);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 1;
}

}  // namespace remoteflood
