// Guests joining a LAN host on the largest map the loader takes (4,121 x 4,121 tiles, walls at
// p 0.5 in 2 x 2 blocks, seeded), over loopback: what their joins cost every other player. The
// host is started as the game starts it and ticked 120 times a second. A process of its own (this
// program, --clients ADDR ROUNDS), as players' machines would be, joins one TCP player that then
// counts its snapshots, and then, each round, nobody for 2 s, one guest, and three at once. For each: the
// player's longest gap between snapshots and the host's longest tick (the arena's Tick, and the
// most CPU one took) while the guests join (from the first dial until half a second after the
// last guest is ready), and each guest's time from its dial until its client is ready.
// Flags: [rounds, default 2] [map side, default 4121] [tile px, default 16] [block, default 2]
// [lvl: an LVL with random wall codes instead of a text map].
// See README.md.
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/inprocess.h"
#include "base/files.h"
#include "client/client.h"
#include "common/lan_host.h"
#include "protocol/messages.h"
#include "transport/tcp.h"

namespace {

using Clock = std::chrono::steady_clock;

double msBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Walls at p 0.5 from a fixed seed, drawn for blocks of block x block tiles (tiles drawn one by
// one make more wall rectangles than a map may have), a spawn's room of open tiles at the centre:
// a text map of side x side tiles, or (codes) an LVL of at most 4,096 a side, each wall tile of a
// code drawn from 1 to 160, which makes its grid deflate as little as a real map's.
std::string randomMap(int side, int tile, int block, bool codes) {
  std::string out = codes ? "" : "tilesize: " + std::to_string(tile) + "\n\n";
  const int blocks = (side + block - 1) / block;
  std::vector<bool> wall(static_cast<size_t>(blocks) * blocks);
  uint64_t x = 88172645463325252ull;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (size_t i = 0; i < wall.size(); i++) wall[i] = (next() & 1) != 0;
  for (int r = 0; r < side; r++) {
    for (int c = 0; c < side; c++) {
      const bool centre = std::abs(r - side / 2) < 8 && std::abs(c - side / 2) < 8;
      const bool w = !centre && wall[static_cast<size_t>(r / block) * blocks + c / block];
      if (!codes) {
        out.push_back(w ? '#' : ' ');
        continue;
      }
      if (!w) continue;
      const uint32_t word = static_cast<uint32_t>(c) | static_cast<uint32_t>(r) << 12 |
                            static_cast<uint32_t>(1 + next() % 160) << 24;
      for (int k = 0; k < 4; k++) out.push_back(static_cast<char>(word >> (8 * k)));
    }
    if (!codes) out.push_back('\n');
  }
  return out;
}

// Snapshot arrival times of one joined TCP player, read on a thread of its own.
struct player {
  std::unique_ptr<transport::Conn> conn;
  std::mutex mu;
  std::vector<Clock::time_point> snaps;  // guarded by mu
  std::atomic<bool> answered{false}, stop{false};
  std::atomic<size_t> answerBytes{0};
  std::thread th;

  bool start(const std::string& addr) {
    auto c = transport::Dial(addr);
    if (!c.ok()) return false;
    conn = std::move(*c);
    protocol::ClientMsg m;
    m.Kind = protocol::ClientJoin;
    m.Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{"Watcher", ""});
    if (!conn->SendReliable(*protocol::EncodeClient(m)).ok()) return false;
    th = std::thread([this] {
      uint32_t seq = 0;
      auto nextInput = Clock::now();
      while (!stop) {
        while (auto msg = conn->TryRecv()) {
          auto kind = protocol::PeekServerKind(*msg);
          if (!kind.ok()) continue;
          if (*kind == protocol::ServerJoinAck) {
            answerBytes = msg->size();
            answered = true;
          }
          if (*kind == protocol::ServerSnapshot) {
            std::lock_guard<std::mutex> lock(mu);
            snaps.push_back(Clock::now());
          }
        }
        if (answered && Clock::now() >= nextInput) {
          protocol::ClientMsg in;
          in.Kind = protocol::ClientInput;
          in.Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{++seq, {}});
          (void)conn->SendUnreliable(*protocol::EncodeClient(in));
          nextInput += std::chrono::milliseconds(16);
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
    });
    return true;
  }
  ~player() {
    stop = true;
    if (th.joinable()) th.join();
  }
  // The longest gap between snapshots from..to, the edges counted from the last one before and
  // to the first one after.
  double longestGap(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> lock(mu);
    double most = 0;
    for (size_t i = 1; i < snaps.size(); i++) {
      if (snaps[i] < from || snaps[i - 1] > to) continue;
      most = std::max(most, msBetween(snaps[i - 1], snaps[i]));
    }
    return most;
  }
};

double threadCPUms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// The host's loop: 120 ticks a second, each tick's span and CPU recorded.
struct hostLoop {
  struct tick {
    Clock::time_point at;
    double ms, cpuMs;
  };
  app::Started& st;
  std::mutex mu;
  std::vector<tick> ticks;  // guarded by mu
  std::atomic<bool> stop{false};
  std::thread th;

  explicit hostLoop(app::Started& s) : st(s) {
    th = std::thread([this] {
      auto next = Clock::now();
      while (!stop) {
        const auto t0 = Clock::now();
        const double c0 = threadCPUms();
        st.pump(1.0 / 120);
        const auto t1 = Clock::now();
        const double c1 = threadCPUms();
        st.client->Poll();
        {
          std::lock_guard<std::mutex> lock(mu);
          ticks.push_back({t0, msBetween(t0, t1), c1 - c0});
        }
        next += std::chrono::microseconds(8333);
        if (next < t1) next = t1;
        std::this_thread::sleep_until(next);
      }
    });
  }
  ~hostLoop() {
    stop = true;
    th.join();
  }
  // The longest tick from..to, and the most CPU one took.
  std::pair<double, double> longestTick(Clock::time_point from, Clock::time_point to) {
    std::lock_guard<std::mutex> lock(mu);
    double most = 0, cpu = 0;
    for (const tick& t : ticks) {
      if (t.at < from || t.at > to) continue;
      most = std::max(most, t.ms);
      cpu = std::max(cpu, t.cpuMs);
    }
    return {most, cpu};
  }
};

// n guests dialled at once; each one's time until its client is ready, or -1.
std::vector<double> joinGuests(const std::string& addr, int n) {
  std::vector<double> ms(static_cast<size_t>(n), -1);
  std::vector<std::thread> ths;
  for (int i = 0; i < n; i++) {
    ths.emplace_back([&, i] {
      const auto t0 = Clock::now();
      auto conn = transport::Dial(addr);
      if (!conn.ok()) return;
      auto c = client::New(std::move(*conn), "Guest" + std::to_string(i));
      if (!c.ok()) return;
      const auto until = t0 + std::chrono::seconds(120);
      while (!(*c)->Ready() && (*c)->Lost().empty() && (*c)->Refused().empty() && Clock::now() < until) {
        (*c)->Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if ((*c)->Ready()) ms[static_cast<size_t>(i)] = msBetween(t0, Clock::now());
    });
  }
  for (auto& t : ths) t.join();
  return ms;
}

int64_t nanosOf(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The players' process: one line per round and count, "WINDOW FROM TO GAP_MS JOIN_MS...", its
// times on the system's monotonic clock, which the host's shares.
int runClients(const std::string& addr, int rounds) {
  player watcher;
  const auto t0 = Clock::now();
  if (!watcher.start(addr)) return 1;
  while (!watcher.answered && Clock::now() - t0 < std::chrono::seconds(120))
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::printf("ANSWERED %.0f %zu\n", msBetween(t0, Clock::now()), watcher.answerBytes.load());
  std::fflush(stdout);
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (int r = 0; r < rounds; r++) {
    for (int n : {0, 1, 3}) {
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
      const auto from = Clock::now();
      const std::vector<double> joins = joinGuests(addr, n);
      // Nobody joining, for as long as joins take: what the machine's own noise makes of the gaps.
      const auto to = Clock::now() + std::chrono::milliseconds(n == 0 ? 2000 : 500);
      std::this_thread::sleep_until(to + std::chrono::milliseconds(50));
      std::printf("WINDOW %lld %lld %.1f", static_cast<long long>(nanosOf(from)), static_cast<long long>(nanosOf(to)),
                  watcher.longestGap(from, to));
      for (double ms : joins) std::printf(" %.0f", ms);
      std::printf("\n");
      std::fflush(stdout);
    }
  }
  return 0;
}

// Starts the players' process; its output is read from *out.
pid_t spawnClients(const std::string& addr, int rounds, FILE** out) {
  int fds[2];
  if (pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  posix_spawn_file_actions_addclose(&fa, fds[1]);
  std::string r = std::to_string(rounds);
  std::string a = addr;
  char name[] = "big_join_bench", flag[] = "--clients";
  char* argv[] = {name, flag, a.data(), r.data(), nullptr};
  pid_t pid = -1;
  const int err = posix_spawn(&pid, "/proc/self/exe", &fa, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  if (err != 0) {
    close(fds[0]);
    return -1;
  }
  *out = fdopen(fds[0], "r");
  return pid;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--clients") return runClients(argv[2], std::atoi(argv[3]));
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 2;
  const int side = argc > 2 ? std::atoi(argv[2]) : 4121;
  const int tile = argc > 3 ? std::atoi(argv[3]) : 16;
  const int block = argc > 4 ? std::atoi(argv[4]) : 2;
  const bool codes = argc > 5 && std::string(argv[5]) == "lvl";
  // The host's accounts go to a folder of this run's, not the user's.
  const std::string dir = std::filesystem::temp_directory_path() / ("vexal-big-join-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
  const std::string path = dir + (codes ? "/random.lvl" : "/random.txt");
  if (!base::WriteFileAtomic(path, randomMap(side, tile, block, codes)).ok()) return 1;

  auto t0 = Clock::now();
  auto st = benchhost::StartLanHost(0, path);
  if (!st.ok()) {
    std::fprintf(stderr, "host: %s\n", st.error().Text().c_str());
    return 1;
  }
  std::printf("map %d x %d (%s, walls in %d x %d blocks): host started and joined in %.0f ms\n", side, side,
              codes ? "LVL, random wall codes" : (std::to_string(tile) + " px tiles").c_str(), block, block,
              msBetween(t0, Clock::now()));
  const std::string addr = "127.0.0.1:" + st->hostAddr().substr(st->hostAddr().rfind(':') + 1);
  int status = 1;
  {
    hostLoop loop(*st);
    FILE* in = nullptr;
    const pid_t pid = spawnClients(addr, rounds, &in);
    if (pid < 0) return 1;
    char line[512];
    int k = 0;
    while (std::fgets(line, sizeof line, in)) {
      double ms = 0;
      long long from = 0, to = 0;
      int used = 0;
      size_t bytes = 0;
      line[std::strcspn(line, "\n")] = 0;
      if (std::sscanf(line, "ANSWERED %lf %zu", &ms, &bytes) == 2) {
        std::printf("player: answered in %.0f ms, %.1f MB on the wire\n", ms, static_cast<double>(bytes) / 1e6);
      } else if (std::sscanf(line, "WINDOW %lld %lld %lf%n", &from, &to, &ms, &used) == 3) {
        const int n = k % 3 == 0 ? 0 : k % 3 == 1 ? 1 : 3;
        const auto [tickMs, tickCPU] = loop.longestTick(Clock::time_point(std::chrono::nanoseconds(from)),
                                                        Clock::time_point(std::chrono::nanoseconds(to)));
        const char* who = n == 0 ? "nobody joining" : n == 1 ? "1 guest" : "3 guests at once";
        std::printf("round %d, %s: player's longest snapshot gap %.1f ms, longest tick %.1f ms (CPU %.1f ms)", k / 3 + 1,
                    who, ms, tickMs, tickCPU);
        if (n > 0) std::printf(", joined in%s ms", line + used);
        std::printf("\n");
        k++;
      }
      std::fflush(stdout);
    }
    std::fclose(in);
    waitpid(pid, &status, 0);
  }
  if (st->shutdown) st->shutdown();
  std::filesystem::remove_all(dir);
  return status == 0 ? 0 : 1;
}
