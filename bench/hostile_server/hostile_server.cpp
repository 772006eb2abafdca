// A hostile server that speaks the protocol: it accepts one TCP connection, reads its join, answers
// with a join acknowledgement (a real one, or a count bomb), then every tick (60 a second) sends
// what its case says: snapshots of many empty events, texts that inflate to tens of MiB, garbage
// payloads, a big snapshot with a kill followed by a small one. Modes (see README.md):
//   list                       the cases and what each sends
//   drive CASE SECONDS         the game's client in the platform's frame loop, forked onto the
//                              client's cores: updates and frames each second, peak memory, and
//                              whether and why it ends
//   kills SECONDS              the game's client polling as the play screen does, counting the kill
//                              events that reach its queue, from big and from small snapshots
//   serve CASE SECONDS         serves one connection on a loopback port it prints ("port N"), for
//                              a real `vexal -connect`
//   launcher CASE SECONDS      the launcher's join against one connection served here: what its
//                              joining page shows every 3 s, and how the join ends
//   refuse [RUNS] [CASE...]    the processor time of decoding each case's first message here
//   bound                      the smallest count of empty events the reader refuses
//   close WINDOW               asks an X window to close, as a window manager's close button does
// SECONDS defaults to 60. Options: --seconds N (in place of SECONDS), --client-cores LIST (default
// 0,1), --server-cores LIST (default 2-7), --cap-mib N (the client is killed above this resident
// memory, default 2500).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/socket.h>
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
#include <fstream>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_hooks.h"
#include "app/shell.h"
#include "common/cores.h"
#include "common/remote_flood.h"
#include "hostile_server/cases.h"
#include "hostile_server/xclose.h"
#include "render/launcher/text.h"

namespace {

using hostile::Bytes;
using hostile::Case;
using Clock = std::chrono::steady_clock;

struct Options {
  int seconds = -1;  // --seconds, in place of the mode's SECONDS
  std::string clientCores = "0,1";
  std::string serverCores = "2-7";
  long capMiB = 2500;
};

// Pins this process to the cores text names ("2-7", "0,1").
void pin(const std::string& text) {
  cpu_set_t set;
  if (benchcommon::ParseCores(text, set)) (void)sched_setaffinity(0, sizeof set, &set);
}

double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

long statusKiB(const std::string& file, const char* key) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}

// ---- the server's side ----

int listenLoopback(std::string& addr) {
  int lfd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  if (bind(lfd, reinterpret_cast<sockaddr*>(&a), len) != 0 || listen(lfd, 1) != 0) return -1;
  getsockname(lfd, reinterpret_cast<sockaddr*>(&a), &len);
  addr = "127.0.0.1:" + std::to_string(ntohs(a.sin_port));
  return lfd;
}

bool readFull(int fd, uint8_t* p, size_t n, Clock::time_point deadline) {
  while (n > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd q{fd, POLLIN, 0};
    if (left <= 0 || poll(&q, 1, int(left)) != 1) return false;
    const ssize_t k = recv(fd, p, n, 0);
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return true;
}

struct Served {
  std::string join;  // what the client's first message was
  uint64_t ticks = 0, messages = 0, bytes = 0;
  double seconds = 0;
};

// Serves one accepted connection: the join, the case's answer, then a tick every 1/60 s until
// `seconds` have passed, stop is set or the peer goes.
Served serveConn(int fd, Case& c, double seconds, const std::atomic<bool>& stop) {
  Served s;
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  uint8_t len[4];
  const auto joinBy = Clock::now() + std::chrono::seconds(10);
  if (!readFull(fd, len, 4, joinBy)) {
    s.join = "no join";
    return s;
  }
  Bytes msg(size_t(len[0]) << 24 | size_t(len[1]) << 16 | size_t(len[2]) << 8 | len[3]);
  if (msg.size() > (16u << 10) || !readFull(fd, msg.data(), msg.size(), joinBy)) {
    s.join = "no join";
    return s;
  }
  auto m = protocol::DecodeClient(msg);
  s.join = !m.ok() ? m.error().Text() : m->Kind == protocol::ClientJoin && m->Join ? "join" : "not a join";
  if (!remoteflood::sendAll(fd, c.ack)) return s;
  s.messages++;
  s.bytes += c.ack.size();
  std::atomic<bool> done{false};
  std::thread reader([&] {  // what the client sends is read and dropped
    uint8_t buf[65536];
    while (!done && !stop) {
      pollfd q{fd, POLLIN, 0};
      if (poll(&q, 1, 50) != 1) continue;
      if (recv(fd, buf, sizeof buf, 0) <= 0) return;
    }
  });
  const auto start = Clock::now();
  const auto every = std::chrono::microseconds(16667);
  Bytes out;
  for (uint64_t t = 0; !stop && since(start) < seconds; t++) {
    out.clear();
    c.tick(t, out);
    if (!remoteflood::sendAll(fd, out)) break;
    s.ticks++;
    s.bytes += out.size();
    std::this_thread::sleep_until(start + every * (t + 1));
  }
  s.seconds = since(start);
  done = true;
  shutdown(fd, SHUT_RDWR);
  reader.join();
  close(fd);
  return s;
}

void report(const Served& s) {
  std::printf("hs.server: %s; %llu ticks in %.1f s (%.0f a second), %.1f MB sent\n", s.join.c_str(),
              (unsigned long long)s.ticks, s.seconds, s.seconds > 0 ? double(s.ticks) / s.seconds : 0.0,
              double(s.bytes) / 1e6);
}

// ---- the client's side, in a process of its own ----

// Joins as the executable's remote path does, with its own wait (which tells on standard error
// how far the answer has come): empty when joined.
std::string join(client::Client& c, double& took) {
  const auto t = Clock::now();
  const base::Status joined = app::awaitRemoteJoin(c, "the hostile server");
  took = since(t);
  return joined.ok() ? "" : joined.error().Text();
}

std::unique_ptr<client::Client> dialAndJoin(const std::string& addr) {
  auto conn = transport::Dial(addr);
  if (!conn.ok()) _exit(2);
  auto made = client::New(std::move(*conn), "You");
  if (!made.ok()) _exit(2);
  double took = 0;
  const std::string why = join(**made, took);
  std::printf("hs.join: %s after %.2f s\n", why.empty() ? "joined" : why.c_str(), took);
  if (!why.empty()) {
    std::printf("hs.hwm_mib: %ld\n", statusKiB("/proc/self/status", "VmHWM:") / 1024);
    std::fflush(stdout);
    _exit(0);
  }
  return std::move(*made);
}

[[noreturn]] void frameLoopClient(const std::string& addr, int seconds) {
  auto made = dialAndJoin(addr);
  client::Client& c = *made;
  const auto joined = Clock::now();
  c.SetInterpDelay(std::chrono::milliseconds(100));
  auto game = render::Game::New(&c, nullptr);
  platform::SetWindowSize(1280, 720);
  platform::SetTPS(120);
  double lostAt = -1;
  remoteflood::Probe probe;
  probe.afterUpdate = [&] {
    if (lostAt < 0 && !c.Lost().empty()) lostAt = since(joined);
  };
  remoteflood::counted loop(*game, seconds, probe);
  const base::Status st = platform::RunGame(loop);
  const double ran = since(joined);
  if (!st.ok()) std::printf("hs.frame_loop: %s\n", st.error().Text().c_str());
  // The first three seconds open the window.
  std::vector<long> updates, frames;
  double longest = 0;
  for (size_t k = 3; k < loop.perSecond.size(); k++) {
    updates.push_back(loop.perSecond[k].updates);
    frames.push_back(loop.perSecond[k].frames);
    longest = std::max(longest, loop.perSecond[k].longestMs);
  }
  std::sort(updates.begin(), updates.end());
  std::sort(frames.begin(), frames.end());
  if (updates.empty()) {
    std::printf("hs.updates: - -\nhs.frames: - -\n");
  } else {
    std::printf("hs.updates: %ld %ld\nhs.frames: %ld %ld\n", updates.front(), updates[updates.size() / 2],
                frames.front(), frames[frames.size() / 2]);
  }
  std::printf("hs.seconds: %zu\nhs.longest_ms: %.0f\n", loop.perSecond.size(), longest);
  // Every second as it ran, the window's opening and a last partial one included: a client that
  // ends within the first three has no figures above.
  std::printf("hs.per_second:");
  for (const auto& sec : loop.perSecond) std::printf(" %ld/%ld", long(sec.updates), long(sec.frames));
  std::printf(" (updates/frames)\n");
  std::printf("hs.applied: %llu snapshots (world at tick %llu)\n", (unsigned long long)c.Snapshots(),
              (unsigned long long)c.World().Tick);
  if (!c.Lost().empty()) {
    std::printf("hs.ended: after %.1f s: %s\n", lostAt >= 0 ? lostAt : ran, c.Lost().c_str());
  } else {
    std::printf("hs.ended: no, played %.1f s\n", ran);
  }
  std::printf("hs.hwm_mib: %ld\n", statusKiB("/proc/self/status", "VmHWM:") / 1024);
  std::fflush(stdout);
  _exit(0);  // the window and its threads go with the process
}

[[noreturn]] void killsClient(const std::string& addr, int seconds) {
  auto made = dialAndJoin(addr);
  client::Client& c = *made;
  std::set<int64_t> big, small;
  const auto start = Clock::now();
  const auto every = std::chrono::nanoseconds(1'000'000'000 / 120);
  for (uint64_t k = 1; since(start) < seconds && c.Lost().empty(); k++) {
    c.Poll();
    for (const sim::Event& e : c.DrainEvents()) {
      if (e.Type != sim::EventKill) continue;
      (e.Killer == hostile::kBigKiller ? big : small).insert(e.Level);
    }
    std::this_thread::sleep_until(start + every * k);
  }
  const int64_t pairs = small.empty() ? 0 : *small.rbegin();
  std::printf("hs.kills: %zu of %lld from big snapshots, %zu of %lld from the small ones after them\n",
              big.size(), (long long)pairs, small.size(), (long long)pairs);
  std::printf("hs.ended: %s\n", c.Lost().empty() ? "no" : c.Lost().c_str());
  std::printf("hs.hwm_mib: %ld\n", statusKiB("/proc/self/status", "VmHWM:") / 1024);
  std::fflush(stdout);
  _exit(0);
}

// Forks the client onto its cores, serves it here on the server's, and watches its memory.
int forked(Case& c, int seconds, const Options& o, void (*client)(const std::string&, int)) {
  std::string addr;
  const int lfd = listenLoopback(addr);
  if (lfd < 0) return 1;
  std::printf("hs.case: %s: %s\n", c.name.c_str(), c.what.c_str());
  std::fflush(stdout);
  const std::string configDir = "/tmp/vexal-hostile-" + std::to_string(getpid());
  const pid_t child = fork();
  if (child == 0) {
    close(lfd);
    pin(o.clientCores);
    setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
    client(addr, seconds);
  }
  pin(o.serverCores);
  std::atomic<bool> stop{false};
  Served served;
  std::thread server([&] {
    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    const int fd = accept(lfd, nullptr, nullptr);
    // Longer than the client plays: it ends itself.
    served = serveConn(fd, c, seconds + 20, stop);
  });
  long peak = 0;
  int status = 0;
  bool capped = false;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const long rss = statusKiB("/proc/" + std::to_string(child) + "/status", "VmRSS:");
    peak = std::max(peak, rss);
    if (rss / 1024 > o.capMiB && !capped) {
      capped = true;
      kill(child, SIGKILL);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  stop = true;
  server.join();
  close(lfd);
  std::error_code ec;
  std::filesystem::remove_all(configDir, ec);
  report(served);
  std::printf("hs.rss_sampled_mib: %ld\n", peak / 1024);
  if (capped) std::printf("hs.ended: killed here above %ld MiB resident\n", o.capMiB);
  std::fflush(stdout);
  return 0;
}

int serveOne(Case& c, int seconds) {
  std::string addr;
  const int lfd = listenLoopback(addr);
  if (lfd < 0) return 1;
  std::printf("hs.case: %s: %s\nport %s\n", c.name.c_str(), c.what.c_str(), addr.substr(addr.find(':') + 1).c_str());
  std::fflush(stdout);
  pollfd p{lfd, POLLIN, 0};
  if (poll(&p, 1, 30000) != 1) return 1;
  const int fd = accept(lfd, nullptr, nullptr);
  std::atomic<bool> stop{false};
  report(serveConn(fd, c, seconds, stop));
  std::fflush(stdout);
  close(lfd);
  return 0;
}

double cpuMs() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

int refuse(int runs, std::vector<std::string> names) {
  if (names.empty()) names = hostile::CaseNames();
  std::erase(names, "kills");  // its first message is a plain snapshot
  // Their first messages never come whole.
  std::erase_if(names, [](const std::string& n) { return n.rfind("trickle_", 0) == 0; });
  for (const std::string& name : names) {
    auto c = hostile::MakeCase(name);
    if (!c) continue;
    Bytes first;
    if (name.rfind("join_", 0) == 0) {
      first = c->ack;
    } else {
      c->tick(0, first);
    }
    const auto env = std::span(first).subspan(4, size_t(first[0]) << 24 | size_t(first[1]) << 16 |
                                                     size_t(first[2]) << 8 | first[3]);
    std::vector<double> took;
    std::string result;
    for (int i = 0; i < runs; i++) {
      const double t = cpuMs();
      auto m = protocol::DecodeServer(env);
      took.push_back(cpuMs() - t);
      result = m.ok() ? "decoded" : "refused: " + m.error().Text();
    }
    std::sort(took.begin(), took.end());
    std::printf("hs.refuse: %s | %zu bytes | %.3f | %.3f | %.3f | %s\n", name.c_str(), env.size() + 4,
                took.front(), took[took.size() / 2], took.back(), result.c_str());
    std::fflush(stdout);
  }
  return 0;
}

// The launcher's join (the hook its CONNECT button calls) against one connection served here, as
// the launcher's joining page reads it: what it shows every 3 s, and how the join ends.
int launcherJoin(Case& c, int seconds) {
  std::string addr;
  const int lfd = listenLoopback(addr);
  if (lfd < 0) return 1;
  std::printf("hs.case: %s: %s\n", c.name.c_str(), c.what.c_str());
  std::atomic<bool> stop{false};
  std::thread server([&] {
    pollfd p{lfd, POLLIN, 0};
    if (poll(&p, 1, 10000) != 1) return;
    report(serveConn(accept(lfd, nullptr, nullptr), c, seconds, stop));
  });
  const auto start = Clock::now();
  std::shared_ptr<render::startChan> ch = app::connectAsync(addr, "You", "");
  std::optional<render::ConnectResult> r;
  double told = -3;
  while (!r && since(start) < seconds) {
    r = ch->TryTake();
    if (since(start) - told >= 3) {
      told = since(start);
      const uint64_t of = ch->Progress.Announced.load();
      std::printf("hs.shown: %.1f s: %s\n", told,
                  of > 0 ? render::mapArrivingLine(ch->Progress.Received.load(), of).c_str() : "(joining)");
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  if (!r) {
    std::printf("hs.launcher: still joining after %.1f s\n", since(start));
  } else if (r->Err) {
    std::printf("hs.launcher: gave up after %.1f s: %s\n", since(start), r->Err->Text().c_str());
  } else {
    std::printf("hs.launcher: joined after %.1f s\n", since(start));
  }
  std::fflush(stdout);
  stop = true;
  server.join();
  close(lfd);
  _exit(0);  // a joined client's threads go with the process
}

int usage() {
  std::fprintf(stderr,
               "usage: hostile_server list | drive CASE SECONDS | kills SECONDS | serve CASE SECONDS |\n"
               "         launcher CASE SECONDS |\n"
               "         refuse [RUNS] [CASE...] | bound | close WINDOW\n"
               "       [--seconds N] [--client-cores LIST] [--server-cores LIST] [--cap-mib N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  std::vector<std::string> args;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (i + 1 < argc && a == "--client-cores") o.clientCores = argv[++i];
    else if (i + 1 < argc && a == "--server-cores") o.serverCores = argv[++i];
    else if (i + 1 < argc && a == "--cap-mib") o.capMiB = std::atol(argv[++i]);
    else if (i + 1 < argc && a == "--seconds") o.seconds = std::atoi(argv[++i]);
    else args.push_back(a);
  }
  if (args.empty()) return usage();
  const std::string& mode = args[0];
  auto named = [&](size_t i) {
    auto c = args.size() > i ? hostile::MakeCase(args[i]) : nullptr;
    if (!c) std::fprintf(stderr, "no such case; `hostile_server list` names them\n");
    return c;
  };
  auto number = [&](size_t i, int fallback) { return args.size() > i ? std::atoi(args[i].c_str()) : fallback; };
  auto duration = [&](size_t i) { return o.seconds > 0 ? o.seconds : number(i, 60); };
  if (mode == "list") {
    for (const std::string& n : hostile::CaseNames()) std::printf("%s: %s\n", n.c_str(), hostile::MakeCase(n)->what.c_str());
    return 0;
  }
  if (mode == "bound") {
    std::printf("%llu\n", (unsigned long long)hostile::SmallestRefusedEvents());
    return 0;
  }
  if (mode == "drive" || mode == "serve") {
    auto c = named(1);
    if (!c) return 2;
    if (mode == "serve") return serveOne(*c, duration(2));
    return forked(*c, duration(2), o, &frameLoopClient);
  }
  if (mode == "launcher") {
    auto c = named(1);
    if (!c) return 2;
    return launcherJoin(*c, duration(2));
  }
  if (mode == "kills") {
    auto c = hostile::MakeCase("kills");
    return forked(*c, duration(1), o, &killsClient);
  }
  if (mode == "refuse") {
    const bool counted = args.size() > 1 && std::isdigit(static_cast<unsigned char>(args[1][0]));
    return refuse(counted ? number(1, 20) : 20, std::vector<std::string>(args.begin() + (counted ? 2 : 1), args.end()));
  }
  if (mode == "close" && args.size() > 1) return hostile::CloseWindow(std::strtoul(args[1].c_str(), nullptr, 0));
  return usage();
}
