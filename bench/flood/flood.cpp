// A remote client under a flood: a server on loopback answers the join and then sends a
// snapshot of 100,000 projectiles 60 times a second to a client in a process of its own, run as
// a remote join is: the play screen in the platform's frame loop under the current display. Three
// cases: "spread", the projectiles over the whole 4,000 px arena (a few thousand in view),
// "view", all of them within the 1,280 x 720 view around the own ship, and "near", all within
// 250 px of it. For each it reports, each second, the client's updates and frames and its
// resident memory, and at the end the slowest second after the first three and the peak. Run it
// under xvfb-run; arguments: [seconds, default 20] [projectiles, default 100000] [case: spread,
// view, near or all, default all].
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
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "config/rules.h"
#include "platform/game.h"
#include "protocol/messages.h"
#include "render/game.h"
#include "transport/tcp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

Bytes frame(const Bytes& body) {
  const auto n = static_cast<uint32_t>(body.size());
  Bytes b(4 + body.size());
  for (int i = 0; i < 4; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(body.begin(), body.end(), b.begin() + 4);
  return b;
}

Bytes encode(const protocol::ServerMsg& m) {
  auto b = protocol::EncodeServerFor(m, true);
  if (!b.ok()) {
    std::fprintf(stderr, "encode: %s\n", b.error().Text().c_str());
    std::exit(1);
  }
  return frame(*b);
}

bool sendAll(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (k <= 0) return false;
    off += static_cast<size_t>(k);
  }
  return true;
}

long rssKiB(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return 0;
}

snapshot::Ship ship(uint64_t id, double x) {
  snapshot::Ship s;
  s.ID = id;
  s.Alive = true;
  s.Pos = {x, 2000};
  s.Stats = {.MaxThrust = 600, .MaxSpeed = 300, .RotationSpeed = 4, .Radius = 14, .MaxEnergy = 1000};
  s.Energy = 1000;
  return s;
}

// The play screen as the frame loop drives it, counting its updates and frames per second and
// ending the loop after the given seconds.
struct counted final : platform::Game {
  render::Game& g;
  int seconds;
  Clock::time_point start = Clock::now(), mark = start;
  long updates = 0, frames = 0;
  double updateMs = 0, drawMs = 0;  // spent in the second so far
  double longestMs = 0;             // the longest update of the second
  std::vector<std::pair<long, long>> perSecond;
  counted(render::Game& game, int s) : g(game), seconds(s) {}
  base::Status Update() override {
    // A second without an update counts too: it is the slowest kind.
    while (Clock::now() - mark >= std::chrono::seconds(1)) {
      perSecond.push_back({updates, frames});
      std::printf("  second %2zu: %4ld updates, %3ld frames (%3.0f ms updating, %3.0f ms drawing, longest update %2.0f ms)\n",
                  perSecond.size(), updates, frames, updateMs, drawMs, longestMs);
      std::fflush(stdout);
      updates = frames = 0;
      updateMs = drawMs = longestMs = 0;
      mark += std::chrono::seconds(1);
    }
    updates++;
    if (static_cast<int>(perSecond.size()) >= seconds) return platform::Termination();
    const auto t = Clock::now();
    base::Status st = g.Update();
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    updateMs += ms;
    longestMs = std::max(longestMs, ms);
    return st;
  }
  // The submission of the frame; the renderer's own work on it comes with the next frame.
  void Draw(const platform::Image& screen) override {
    frames++;
    const auto t = Clock::now();
    g.Draw(screen);
    drawMs += std::chrono::duration<double, std::milli>(Clock::now() - t).count();
  }
  platform::Size Layout(int w, int h) override { return g.Layout(w, h); }
};

// The client's process: joins as the executable's remote path does and plays until done.
int runClient(const std::string& addr, int seconds) {
  auto conn = transport::Dial(addr);
  if (!conn.ok()) return 2;
  auto made = client::New(std::move(*conn), "You");
  if (!made.ok()) return 2;
  client::Client& c = **made;
  for (int i = 0; i < 500 && !c.Ready(); i++) {
    c.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!c.Ready()) return 3;
  c.SetInterpDelay(std::chrono::milliseconds(100));
  auto game = render::Game::New(&c, nullptr);
  platform::SetWindowSize(1280, 720);
  platform::SetTPS(120);
  counted loop(*game, seconds);
  base::Status st = platform::RunGame(loop);
  if (!st.ok()) std::fprintf(stderr, "frame loop: %s\n", st.error().Text().c_str());
  if (!c.Lost().empty()) std::fprintf(stderr, "lost: %s\n", c.Lost().c_str());
  // The first seconds are the window opening; the slowest of the rest is the figure.
  long u = 0, f = 0;
  for (size_t k = 3; k < loop.perSecond.size(); k++) {
    if (k == 3 || loop.perSecond[k].first < u) u = loop.perSecond[k].first;
    if (k == 3 || loop.perSecond[k].second < f) f = loop.perSecond[k].second;
  }
  std::printf("  slowest second after the first three: %ld updates, %ld frames\n", u, f);
  std::fflush(stdout);
  _exit(0);  // the window and its threads go with the process
}

// One case: a server here, the client in a child process; peak memory of the child.
enum class spread { arena, view, near };

int runCase(const char* name, spread where, int seconds, int projectiles) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(lfd, 1) != 0) return 1;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string addr = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));

  // Built before the fork, so the child starts from what the parent has made.
  protocol::JoinAck ack;
  ack.ShipID = 1;
  ack.Map.Width = ack.Map.Height = 4000;
  ack.Map.Wall = 16;
  ack.Map.Bounce = 0.5;
  ack.Rules = config::BuiltinGame();
  ack.State.OwnedHulls = {"warbird"};
  snapshot::World w;
  w.Ships = {ship(1, 2000), ship(2, 2100)};
  for (int i = 0; i < projectiles; i++) {
    snapshot::Bullet b;
    b.ID = 1000 + static_cast<uint64_t>(i);
    b.OwnerID = 2;
    if (where == spread::view) {  // the view is 1,280 x 720 around the own ship at (2000, 2000)
      b.Pos = {1370 + static_cast<double>((i * 37) % 1260), 1650 + static_cast<double>((i * 91) % 700)};
    } else if (where == spread::near) {  // a disc of 248 px (the motion adds 2) round the ship
      const double r = 248 * std::sqrt(static_cast<double>((i * 7919) % 10007) / 10007);
      const double a = 0.001 * static_cast<double>((i * 104729) % 6283);
      b.Pos = {2000 + r * std::cos(a), 2000 + r * std::sin(a)};
    } else {
      b.Pos = {static_cast<double>((i * 37) % 4000), static_cast<double>((i * 91) % 4000)};
    }
    b.Vel = {100, -50};
    b.Level = 1 + i % 3;
    w.Bullets.push_back(b);
  }
  const Bytes ackFrame = encode({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(ack)});
  std::vector<Bytes> snaps;
  for (int k = 0; k < 2; k++) {  // two alternating snapshots so that the projectiles move
    w.Tick = static_cast<uint64_t>(k + 1);
    for (snapshot::Bullet& b : w.Bullets) b.Pos.X += 2;
    snaps.push_back(encode({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}));
  }
  w = {};
  std::printf("case %s: snapshot of %d projectiles, %zu bytes on the wire\n", name, projectiles, snaps[0].size());
  std::fflush(stdout);

  const std::string configDir = "/tmp/vexal-flood-" + std::to_string(getpid());
  pid_t child = fork();
  if (child == 0) {
    close(lfd);
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    return runClient(addr, seconds);
  }
  pollfd p{lfd, POLLIN, 0};
  if (poll(&p, 1, 10000) != 1) {
    std::fprintf(stderr, "the client did not connect\n");
    kill(child, SIGTERM);
    return 1;
  }
  int fd = accept(lfd, nullptr, nullptr);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  sendAll(fd, ackFrame);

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
    for (size_t k = 0; !stop; k++) {
      if (!sendAll(fd, snaps[k % 2])) return;
      next += std::chrono::microseconds(16667);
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

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int projectiles = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string which = argc > 3 ? argv[3] : "all";
  int rc = 0;
  if (which == "spread" || which == "all") rc |= runCase("spread", spread::arena, seconds, projectiles);
  if (which == "view" || which == "all") rc |= runCase("view", spread::view, seconds, projectiles);
  if (which == "near" || which == "all") rc |= runCase("near", spread::near, seconds, projectiles);
  return rc;
}
