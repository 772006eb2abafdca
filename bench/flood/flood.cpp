// A remote client under a flood: a server on loopback answers the join and then sends a
// snapshot of 100,000 projectiles 60 times a second to the real executable (run as a remote
// join under the current display). It reports, each second, how many inputs the client sent
// (one per update) and the client's resident memory, and at the end the slowest second and
// the peak. Run it under xvfb-run; flags: [seconds, default 20] [projectiles, default 100000].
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
#include <string>
#include <thread>
#include <vector>

#include "config/rules.h"
#include "protocol/messages.h"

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

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int projectiles = argc > 2 ? std::atoi(argv[2]) : 100000;

  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(lfd, 1) != 0) return 1;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  const std::string addr = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  const std::string configDir = "/tmp/vexal-flood-" + std::to_string(getpid());
  const std::string home = "XDG_CONFIG_HOME=" + configDir;

  pid_t child = fork();
  if (child == 0) {
    putenv(const_cast<char*>(home.c_str()));
    execl(VEXAL_EXE, VEXAL_EXE, "-connect", addr.c_str(), "-winw", "1280", "-winh", "720",
          static_cast<char*>(nullptr));
    _exit(127);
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
    b.Pos = {static_cast<double>((i * 37) % 4000), static_cast<double>((i * 91) % 4000)};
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
  std::printf("snapshot of %d projectiles: %zu bytes on the wire\n", projectiles, snaps[0].size());
  sendAll(fd, ackFrame);

  std::atomic<bool> stop{false};
  std::atomic<long> frames{0};
  std::thread reader([&] {
    Bytes in;
    uint8_t buf[65536];
    while (!stop) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 50) != 1) continue;
      ssize_t k = recv(fd, buf, sizeof buf, 0);
      if (k <= 0) return;
      in.insert(in.end(), buf, buf + k);
      size_t at = 0;
      while (in.size() - at >= 4) {
        const size_t n = (size_t{in[at]} << 24) | (size_t{in[at + 1]} << 16) | (size_t{in[at + 2]} << 8) | in[at + 3];
        if (in.size() - at < 4 + n) break;
        at += 4 + n;
        frames++;
      }
      in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(at));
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

  std::vector<long> perSecond;
  long peak = 0, lastFrames = frames;
  for (int s = 0; s < seconds; s++) {
    for (int q = 0; q < 10; q++) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      peak = std::max(peak, rssKiB(child));
    }
    const long now = frames;
    perSecond.push_back(now - lastFrames);
    lastFrames = now;
    std::printf("second %2d: %4ld inputs, %6ld MiB resident\n", s + 1, perSecond.back(), rssKiB(child) / 1024);
    std::fflush(stdout);
  }
  stop = true;
  shutdown(fd, SHUT_RDWR);
  writer.join();
  reader.join();
  kill(child, SIGTERM);
  waitpid(child, nullptr, 0);
  close(fd);
  close(lfd);
  std::error_code ec;
  std::filesystem::remove_all(configDir, ec);  // the client's settings folder of this run
  // The first seconds are the window opening; the slowest of the rest is the figure.
  const long slowest = perSecond.size() > 3 ? *std::min_element(perSecond.begin() + 3, perSecond.end()) : 0;
  std::printf("slowest second after the first three: %ld updates; peak resident %ld MiB\n", slowest, peak / 1024);
  return 0;
}
