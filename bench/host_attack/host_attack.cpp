// Hostile clients against a real LAN host over loopback: the host is started as the game starts
// it (its own client on the in-process pipe, a TCP listener with its accept task), ticked 120
// times a second, with one honest TCP client that sends an input every 1/60 s and counts the
// snapshots it gets. Each attack runs against a fresh host and prints one line: the honest
// client's longest gap between snapshots (and when it began), its lowest share of 60 snapshots in
// any second of the attack, the longest tick and the most CPU one tick took, and the host
// process's resident memory (peak, and at the end once the attackers are gone). The attackers run
// at the lowest priority, as if on machines of their own; the joined floods and the connection
// rains run in a process of their own, started afresh from this program (--attacker ...). Flags:
// [seconds per attack, default 4] [attack names...]. See README.md.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/inprocess.h"
#include "common/lan_host.h"
#include "server/arena.h"
#include "protocol/messages.h"
#include "transport/tcp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

double seconds = 4;

Bytes frame(const Bytes& body) {
  const auto n = static_cast<uint32_t>(body.size());
  Bytes b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes client(const protocol::ClientMsg& m) { return *protocol::EncodeClient(m); }

Bytes joinMsg(const std::string& name) {
  return client({.Kind = protocol::ClientJoin, .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, ""})});
}

Bytes inputMsg(uint32_t seq) {
  return client({.Kind = protocol::ClientInput,
                 .Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{seq, {.Thrust = true}})});
}

Bytes chatMsg(size_t n) {
  return client({.Kind = protocol::ClientCmd,
                 .Cmd = std::make_shared<protocol::Command>(protocol::Command{.Kind = 18, .Text = std::string(n, 'x')})});
}

long rssKiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Attackers run at the lowest priority: on a LAN they are other machines, and here they must not
// take from the host the CPU that its figures are about. On Linux the nice value is the calling
// thread's, and the threads and children it makes inherit it.
void asAttacker() { (void)setpriority(PRIO_PROCESS, 0, 19); }

// An attacker process runs on the cores its host was not given, when there are any: as on
// machines of their own. Those are the cores the bench was started on less HOST_CORES (a list
// such as "4,14", which the host then keeps to), or without it every core the host's were not.
cpu_set_t coreList(const char* list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  for (const char* p = list; *p != 0;) {
    char* end = nullptr;
    const long c = std::strtol(p, &end, 10);
    if (end == p) break;
    if (c >= 0 && c < CPU_SETSIZE) CPU_SET(size_t(c), &set);
    p = *end == ',' ? end + 1 : end;
  }
  return set;
}

std::string listOf(const cpu_set_t& set) {
  std::string s;
  for (int c = 0; c < CPU_SETSIZE; c++) {
    if (CPU_ISSET(c, &set)) s += (s.empty() ? "" : ",") + std::to_string(c);
  }
  return s;
}

// The host's side: keeps to HOST_CORES, and tells its attackers which cores are theirs.
void splitCores() {
  const char* hostList = std::getenv("HOST_CORES");
  cpu_set_t all, host = hostList ? coreList(hostList) : cpu_set_t{}, rest;
  if (!hostList || CPU_COUNT(&host) == 0 || sched_getaffinity(0, sizeof all, &all) != 0) return;
  CPU_ZERO(&rest);
  for (int c = 0; c < CPU_SETSIZE; c++) {
    if (CPU_ISSET(c, &all) && !CPU_ISSET(c, &host)) CPU_SET(c, &rest);
  }
  setenv("VEXAL_ATTACK_CORES", listOf(rest).c_str(), 1);
  (void)sched_setaffinity(0, sizeof host, &host);
}

void onOtherCores() {
  cpu_set_t host, rest;
  if (const char* given = std::getenv("VEXAL_ATTACK_CORES")) {
    rest = coreList(given);
  } else {
    if (sched_getaffinity(0, sizeof host, &host) != 0) return;
    CPU_ZERO(&rest);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    for (long c = 0; c < n && c < CPU_SETSIZE; c++) {
      if (!CPU_ISSET(c, &host)) CPU_SET(c, &rest);
    }
  }
  if (CPU_COUNT(&rest) > 0) (void)sched_setaffinity(0, sizeof rest, &rest);
}

uint64_t threadCPU() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1'000'000'000u + uint64_t(ts.tv_nsec);
}

int port = 0;

// A blocking loopback socket; sends give up after 100 ms so that attackers see the stop flag.
int dialRaw() {
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  timeval tv{0, 100000};
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

// False once the peer is gone or stop is set.
bool sendAll(int fd, const uint8_t* p, size_t n, const std::atomic<bool>& stop) {
  while (n > 0 && !stop) {
    ssize_t k = send(fd, p, n, MSG_NOSIGNAL);
    if (k < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (k <= 0) return false;
    p += k;
    n -= size_t(k);
  }
  return n == 0;
}
bool sendAll(int fd, const Bytes& b, const std::atomic<bool>& stop) { return sendAll(fd, b.data(), b.size(), stop); }

// Reads whatever comes, until stop or the peer's close.
void drain(int fd, const std::atomic<bool>& stop) {
  // On the heap: a thread-local array would be zeroed by every thread the host starts.
  std::vector<uint8_t> buf(1 << 16);
  while (!stop) {
    ssize_t k = recv(fd, buf.data(), buf.size(), 0);
    if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return;
  }
}

// The kind of the first message the host sends on fd: 1 join acknowledgement, 6 refusal (its
// reason in why), 0 the close with nothing before it, -1 nothing within the wait.
int firstKind(int fd, std::string& why) {
  uint8_t head[4];
  size_t got = 0;
  const auto until = Clock::now() + std::chrono::seconds(10);
  Bytes body;
  size_t n = 0;
  while (Clock::now() < until) {
    uint8_t* dst = got < 4 ? head + got : body.data() + (got - 4);
    size_t want = got < 4 ? 4 - got : n - (got - 4);
    ssize_t k = recv(fd, dst, want, 0);
    if (k == 0) return 0;
    if (k < 0) {
      if (errno == EAGAIN || errno == EINTR) continue;
      return 0;
    }
    got += size_t(k);
    if (got == 4) {
      n = (size_t(head[0]) << 24) | (size_t(head[1]) << 16) | (size_t(head[2]) << 8) | head[3];
      body.resize(n);
    }
    if (got >= 4 && got == 4 + n) {
      auto m = protocol::DecodeServer(body);
      if (!m.ok()) return 0;
      if (m->Reject) why = m->Reject->Reason;
      return m->Kind;
    }
  }
  return -1;
}

// What one attack measured.
struct report {
  double gapMs = 0;       // the honest client's longest wait between snapshots
  double gapAt = 0;       // when it began, seconds into the attack
  double minRate = 1e9;   // its fewest snapshots in one second of the attack, as a share of 60
  double tickMs = 0, tickCpuMs = 0;
  std::vector<float> tickCpus;  // every tick's CPU, ms
  // Every tick's start, wall time and CPU (ms), to tell what the longest gap overlapped.
  struct tick {
    Clock::time_point at;
    float wallMs, cpuMs;
  };
  std::vector<tick> ticks;
  std::string gapWhy;  // what overlapped the longest gap
  long rssStart = 0, rssPeak = 0, rssEnd = 0;
  std::string extra;
  std::optional<Clock::time_point> from;  // where the attack proper starts, when not at once
};

// One host, ticked on this thread, and the honest client on its own.
struct bench {
  app::Started host;
  std::atomic<bool> stop{false};
  std::unique_ptr<transport::Conn> honest;
  std::thread honestTh;
  std::mutex mu;
  std::vector<Clock::time_point> snaps;  // when the honest client got each snapshot
  std::vector<Clock::time_point> wakes;  // when its thread woke to look

  bool start(int64_t maxPlayers = 0) {
    auto st = benchhost::StartLanHost(maxPlayers);
    if (!st.ok()) {
      std::fprintf(stderr, "host: %s\n", st.error().Text().c_str());
      return false;
    }
    host = std::move(*st);
    const std::string addr = host.hostAddr();
    port = std::stoi(addr.substr(addr.rfind(':') + 1));
    auto c = transport::Dial("127.0.0.1:" + std::to_string(port));
    if (!c.ok()) return false;
    honest = std::move(*c);
    (void)honest->SendReliable(joinMsg("honest"));
    honestTh = std::thread([this] {
      uint32_t seq = 1;
      auto next = Clock::now();
      while (!stop) {
        {
          std::lock_guard<std::mutex> lock(mu);
          wakes.push_back(Clock::now());
        }
        (void)honest->SendUnreliable(inputMsg(seq++));
        while (auto m = honest->TryRecv()) {
          auto k = protocol::PeekServerKind(*m);
          if (k.ok() && *k == protocol::ServerSnapshot) {
            std::lock_guard<std::mutex> lock(mu);
            snaps.push_back(Clock::now());
          }
        }
        next += std::chrono::microseconds(16667);
        std::this_thread::sleep_until(next);
      }
    });
    return true;
  }

  // Ticks for secs, or until done() says so, tracking the longest tick and memory, with during()
  // called every tick.
  void play(double secs, report& r, const std::function<void()>& during = {},
            const std::function<bool()>& done = {}) {
    auto next = Clock::now();
    const auto end = next + std::chrono::duration<double>(secs);
    while (done ? !done() : Clock::now() < end) {
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
      const auto w0 = Clock::now();
      const uint64_t c0 = threadCPU();
      host.pump(1.0 / 120);
      host.client->Poll();
      const double cpu = double(threadCPU() - c0) / 1e6;
      const double wall = std::chrono::duration<double, std::milli>(Clock::now() - w0).count();
      r.tickMs = std::max(r.tickMs, wall);
      r.tickCpuMs = std::max(r.tickCpuMs, cpu);
      r.tickCpus.push_back(float(cpu));
      r.ticks.push_back({w0, float(wall), float(cpu)});
      r.rssPeak = std::max(r.rssPeak, rssKiB());
      if (during) during();
      if (next < Clock::now() - std::chrono::milliseconds(100)) next = Clock::now();
    }
  }

  void gaps(Clock::time_point from, Clock::time_point to, report& r) {
    std::lock_guard<std::mutex> lock(mu);
    auto last = from;
    std::vector<int> perSecond(size_t(std::chrono::duration<double>(to - from).count()) + 1, 0);
    auto longer = [&](Clock::time_point t) {
      const double ms = std::chrono::duration<double, std::milli>(t - last).count();
      if (ms <= r.gapMs) return;
      r.gapMs = ms;
      r.gapAt = std::chrono::duration<double>(last - from).count();
    };
    for (auto t : snaps) {
      if (t < from || t > to) continue;
      longer(t);
      last = t;
      perSecond[size_t(std::chrono::duration<double>(t - from).count())]++;
    }
    longer(to);
    why(from, r);
    perSecond.pop_back();  // the last, partial second
    for (int n : perSecond) r.minRate = std::min(r.minRate, n / 60.0);
    if (perSecond.empty()) r.minRate = 0;
  }

  // What overlapped the longest gap (mu held): the honest client's longest sleep within it (its
  // thread kept from its core), and the host's longest tick, and longest time between two ticks
  // beginning (the host's thread kept from its core, or a long tick).
  void why(Clock::time_point from, report& r) const {
    const auto begin = from + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(r.gapAt));
    const auto end = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(r.gapMs));
    auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    double sleep = 0, apart = 0, wall = 0, cpu = 0;
    for (size_t i = 1; i < wakes.size(); i++) {
      if (wakes[i] > begin && wakes[i - 1] < end) sleep = std::max(sleep, ms(wakes[i] - wakes[i - 1]));
    }
    for (size_t i = 0; i < r.ticks.size(); i++) {
      const report::tick& t = r.ticks[i];
      if (t.at > end || t.at + std::chrono::microseconds(int64_t(t.wallMs * 1000)) < begin) continue;
      if (t.wallMs > wall) {
        wall = t.wallMs;
        cpu = t.cpuMs;
      }
      if (i > 0) apart = std::max(apart, ms(t.at - r.ticks[i - 1].at));
    }
    char line[160];
    std::snprintf(line, sizeof line, "honest slept %.0f ms, ticks began %.0f ms apart, longest %.0f ms (cpu %.1f)", sleep,
                  apart, wall, cpu);
    r.gapWhy = line;
  }

  ~bench() {
    stop = true;
    if (honestTh.joinable()) honestTh.join();
  }
};

using attackFn = std::function<void(bench& b, report& r)>;

// Runs an attack body on its own thread while the host plays, then a second of calm.
void underAttack(bench& b, report& r, const std::function<void(const std::atomic<bool>&)>& body,
                 const std::function<void()>& during = {}) {
  std::atomic<bool> stop{false}, over{false};
  std::thread t([&] {
    body(stop);
    over = true;
  });
  // The attack ends on time even when one tick of the host does not.
  std::thread timer([&] {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    stop = true;
  });
  b.play(seconds, r, during);
  // The host keeps ticking until the attacker has gone: an attacker may wait for an answer that
  // only a tick gives.
  b.play(0, r, during, [&] { return over.load(); });
  timer.join();
  t.join();
}

// Many threads of one attacker body.
void flood(bench& b, report& r, int conns, const std::function<void(int fd, const std::atomic<bool>&)>& body) {
  underAttack(b, r, [&](const std::atomic<bool>& stop) {
    std::vector<std::thread> ts;
    for (int i = 0; i < conns; i++) {
      ts.emplace_back([&] {
        asAttacker();
        int fd = dialRaw();
        if (fd < 0) return;
        body(fd, stop);
        close(fd);
      });
    }
    for (auto& t : ts) t.join();
  });
}

// A joined raw client: its join sent, and its messages read on a thread until stop.
void joinedFlood(bench& b, report& r, const Bytes& msg, double perSecond) {
  flood(b, r, 1, [&](int fd, const std::atomic<bool>& stop) {
    std::atomic<bool> done{false};
    if (!sendAll(fd, frame(joinMsg("flood")), stop)) return;
    std::thread reader([&] { drain(fd, done); });
    const Bytes f = frame(msg);
    // Many frames per send when unpaced.
    Bytes batch;
    while (perSecond == 0 && batch.size() < (256u << 10)) batch.insert(batch.end(), f.begin(), f.end());
    auto next = Clock::now();
    while (!stop) {
      if (perSecond > 0) {
        if (!sendAll(fd, f, stop)) break;
        next += std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1 / perSecond));
        std::this_thread::sleep_until(next);
      } else if (!sendAll(fd, batch, stop)) {
        break;
      }
    }
    done = true;
    shutdown(fd, SHUT_RDWR);
    reader.join();
  });
}

void inputFlood(bench& b, report& r) { joinedFlood(b, r, inputMsg(7), 0); }

void tinyFrames(bench& b, report& r) { joinedFlood(b, r, Bytes{0}, 0); }

// Encoded before the host starts, so that encoding them takes nothing from its ticks.
Bytes chat1MiB, chat60MiB;

void bigChat(bench& b, report& r) { joinedFlood(b, r, chat1MiB, 50); }

void hugeChat(bench& b, report& r) {
  const Bytes& line = chat60MiB;
  flood(b, r, 1, [&](int fd, const std::atomic<bool>& stop) {
    if (!sendAll(fd, frame(joinMsg("huge")), stop)) return;
    std::thread reader([&] { drain(fd, stop); });
    for (int i = 0; i < 10 && !stop; i++) sendAll(fd, frame(line), stop);
    reader.join();
  });
}

// 1,500 connections at once at an open-file limit of 1,024; then a new client must still join.
void connBurst(bench& b, report& r) {
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(1024, old.rlim_max);
  setrlimit(RLIMIT_NOFILE, &low);
  // The attacker is a child process: its sockets do not count toward the host's limit.
  const pid_t pid = fork();
  if (pid == 0) {
    asAttacker();
    rlimit high = old;
    high.rlim_cur = old.rlim_max;
    setrlimit(RLIMIT_NOFILE, &high);
    static int fds[1500];
    for (int& fd : fds) fd = dialRaw();
    sleep(2);
    _exit(0);
  }
  std::atomic<bool> never{false};
  b.play(seconds / 2, r);
  // The host keeps ticking until the attacker has gone: waiting for it blocking would stop the
  // ticks, and the honest client's snapshots with them.
  b.play(0, r, {}, [&] { return pid < 0 || waitpid(pid, nullptr, WNOHANG) != 0; });
  b.play(0.5, r);
  const auto t0 = Clock::now();
  std::string why;
  std::atomic<int> kind{-1};
  std::atomic<bool> answered{false};
  int fd = dialRaw();
  if (fd >= 0 && sendAll(fd, frame(joinMsg("late")), never)) {
    std::thread t([&] {
      kind = firstKind(fd, why);
      answered = true;
    });
    b.play(0, r, {}, [&] { return answered.load(); });
    t.join();
  }
  if (fd >= 0) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);
  r.extra = kind.load() == protocol::ServerJoinAck
                ? "late join answered after " + std::to_string(int(std::chrono::duration<double, std::milli>(Clock::now() - t0).count())) + " ms (at most)"
                : "late join never answered";
}

// 64 joined clients that leave in one moment, or join in one moment.
void manyAtOnce(bench& b, report& r, bool leave) {
  std::vector<int> fds;
  std::atomic<bool> stop{false};
  for (int i = 0; i < 64; i++) fds.push_back(dialRaw());
  auto sendJoins = [&] {
    for (size_t i = 0; i < fds.size(); i++) sendAll(fds[i], frame(joinMsg("m" + std::to_string(i))), stop);
  };
  std::vector<std::thread> readers;
  auto startReaders = [&] {
    for (int fd : fds) readers.emplace_back([fd, &stop] { drain(fd, stop); });
  };
  if (leave) {
    sendJoins();
    startReaders();
    report warm;
    b.play(2, warm);
  }
  report quiet;
  b.play(0.5, quiet);  // accepted and adopted
  r.from = Clock::now();
  std::thread act([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (leave) {
      for (int fd : fds) shutdown(fd, SHUT_RDWR);
    } else {
      sendJoins();
      startReaders();
    }
  });
  b.play(seconds, r);
  act.join();
  stop = true;
  for (int fd : fds) shutdown(fd, SHUT_RDWR);
  for (auto& t : readers) t.join();
  for (int fd : fds) close(fd);
}
void leaves(bench& b, report& r) { manyAtOnce(b, r, true); }
void joins(bench& b, report& r) { manyAtOnce(b, r, false); }

// 20 connections that each announce a frame of length bytes, once all their joins have been
// answered when joined says: the header alone, and when the host has not closed the connection
// within a second, up to 4 MiB of the body at once (all but its last byte when it is shorter),
// then a byte every 100 ms while the frame lasts. Told: how soon the host closed each, from its
// header sent to its close seen, and the host's memory once they had joined. One buffer for all
// of them: what the attackers hold must not count as the host's memory.
void announcedFrames(bench& b, report& r, uint32_t length, bool joined, double atLeast = 0) {
  constexpr int kConns = 20;
  // Made when a connection first needs it, as large as the frame needs: unused, it costs nothing.
  Bytes body;
  std::once_flag bodyMade;
  const Bytes head = {uint8_t(length >> 24), uint8_t(length >> 16), uint8_t(length >> 8), uint8_t(length)};
  std::mutex mu;
  std::vector<double> closedMs;
  std::atomic<int> answered{0}, unanswered{0};
  std::atomic<long> joinedRss{0};
  const double keep = seconds;
  seconds = std::max(seconds, atLeast);
  flood(b, r, kConns, [&](int fd, const std::atomic<bool>& stop) {
    if (joined) {
      std::string why;
      const bool ok = sendAll(fd, frame(joinMsg("big")), stop) && firstKind(fd, why) == protocol::ServerJoinAck;
      if (++(ok ? answered : unanswered) + (ok ? unanswered : answered) == kConns) joinedRss = rssKiB();
      if (!ok) return;
      while (answered + unanswered < kConns && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::vector<uint8_t> buf(1 << 16);
    // What the host sends (a joined one's snapshots) is read away; its close ends the wait.
    auto closed = [&] {
      pollfd pf{fd, POLLIN, 0};
      if (poll(&pf, 1, 10) != 1) return false;
      const ssize_t k = recv(fd, buf.data(), buf.size(), MSG_DONTWAIT);
      return k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR);
    };
    const auto t0 = Clock::now();
    bool gone = !sendAll(fd, head, stop);
    while (!gone && !stop && Clock::now() - t0 < std::chrono::seconds(1)) gone = closed();
    size_t left = length - 1;  // the last byte is never sent
    const size_t first = std::min<size_t>(left, 4u << 20);
    if (!gone) std::call_once(bodyMade, [&] { body.assign(first, 0); });
    gone = gone || !sendAll(fd, body.data(), first, stop);
    left -= first;
    auto nextByte = Clock::now();
    while (!gone && !stop) {
      gone = closed();
      if (!gone && left > 0 && Clock::now() >= nextByte) {
        const uint8_t one = 0;
        gone = !sendAll(fd, &one, 1, stop);
        left--;
        nextByte += std::chrono::milliseconds(100);
      }
    }
    if (gone) {
      std::lock_guard<std::mutex> lock(mu);
      closedMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
  });
  seconds = keep;
  const double slowest = closedMs.empty() ? 0 : *std::max_element(closedMs.begin(), closedMs.end());
  char line[256];
  std::snprintf(line, sizeof line, "frames of %u bytes%s: %zu of %d closed by the host, the slowest %.0f ms after its header",
                length, joined ? " from joined clients" : "", closedMs.size(), kConns, slowest);
  r.extra = line;
  if (joined) {
    std::snprintf(line, sizeof line, "; %d joined (rss then %ld MiB)", answered.load(), joinedRss.load() / 1024);
    r.extra += line;
  }
}
// Past what a join can be, the first frame a host reads.
void partialFrames(bench& b, report& r) { announcedFrames(b, r, 8'000'000, false); }
void overJoinBound(bench& b, report& r) { announcedFrames(b, r, protocol::kMaxJoinFrame + 1, false); }
// At it: held until the join deadline (5 s) closes them.
void atJoinBound(bench& b, report& r) { announcedFrames(b, r, protocol::kMaxJoinFrame, false, 7); }
// Past what any message of a client can be, the later frames a host reads.
void overClientBound(bench& b, report& r) { announcedFrames(b, r, protocol::kMaxClientFrame + 1, true); }
void overCeiling(bench& b, report& r) { announcedFrames(b, r, transport::kFrameCeiling + 1, true); }

// 96 clients that join at once: each must see an acknowledgement or a refusal, never only the close.
void joinCrowd(bench& b, report& r) {
  std::atomic<int> acks{0}, rejects{0}, bare{0};
  std::mutex mu;
  std::string reasons;
  underAttack(b, r, [&](const std::atomic<bool>& stop) {
    std::vector<int> fds;
    for (int i = 0; i < 96; i++) fds.push_back(dialRaw());
    std::vector<std::thread> ts;
    for (size_t i = 0; i < fds.size(); i++) {
      ts.emplace_back([&, i] {
        if (fds[i] < 0 || !sendAll(fds[i], frame(joinMsg("c" + std::to_string(i))), stop)) {
          bare++;
          return;
        }
        std::string why;
        const int k = firstKind(fds[i], why);
        if (k == protocol::ServerJoinAck) acks++;
        else if (k == protocol::ServerReject) {
          rejects++;
          std::lock_guard<std::mutex> lock(mu);
          if (reasons.find(why) == std::string::npos) reasons += "\"" + why + "\" ";
        } else bare++;
        drain(fds[i], stop);
      });
    }
    for (auto& t : ts) t.join();
    for (int fd : fds) close(fd);
  });
  r.extra = std::to_string(acks) + " joined, " + std::to_string(rejects) + " refused " + reasons + ", " +
            std::to_string(bare) + " saw only the close";
}

// 100 joined clients that never read.
void neverRead(bench& b, report& r) {
  std::vector<int> fds;
  std::atomic<bool> never{false};
  for (int i = 0; i < 100; i++) {
    int fd = dialRaw();
    if (fd < 0) continue;
    sendAll(fd, frame(joinMsg("n" + std::to_string(i))), never);
    fds.push_back(fd);
  }
  size_t most = 0;
  const double keep = seconds;
  seconds = std::max(seconds, 16.0);  // long enough for the queues to fill
  b.play(seconds, r, [&] { most = std::max(most, b.host.arena->sessions.size()); });
  seconds = keep;
  r.extra = "sessions at most " + std::to_string(most) + ", at the end " + std::to_string(b.host.arena->sessions.size());
  for (int fd : fds) close(fd);
}

int threadCount() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.exists();
  return n;
}

// 100 joined clients that never read, against 16 bots firing, for long enough that everything
// that can fill does (at least 30 s); then they leave, and ten seconds later the host's memory
// is looked at.
void neverReadBots(bench& b, report& r) {
  b.host.arena->SetBotCount(16);
  report warm;
  b.play(2, warm);
  r.rssStart = rssKiB();
  r.from = Clock::now();
  std::vector<int> fds;
  std::atomic<bool> never{false};
  size_t most = 0;
  std::optional<double> allClosed;
  const auto t0 = Clock::now();
  auto count = [&] {
    const size_t n = b.host.arena->sessions.size();
    most = std::max(most, n);
    if (!allClosed && most > 2 && n <= 2) allClosed = std::chrono::duration<double>(Clock::now() - t0).count();
  };
  // They join one a tick, and their acknowledgements (each a large encoding on the tick) go out
  // before the ticks count: what a crowd of joins costs is join_crowd_96's to measure.
  report joining;
  b.play(0, joining, [&] {
    int fd = dialRaw();
    if (fd >= 0 && sendAll(fd, frame(joinMsg("n" + std::to_string(fds.size()))), never)) fds.push_back(fd);
    count();
  }, [&] { return fds.size() == 100; });
  b.play(1, joining, count);
  b.gaps(*r.from, Clock::now(), joining);
  r.rssPeak = std::max(r.rssPeak, joining.rssPeak);
  r.from = Clock::now();
  b.play(std::max(seconds, 30.0), r, count);
  const long peak = r.rssPeak;
  for (int fd : fds) close(fd);
  b.play(10, r);
  char line[256];
  std::snprintf(line, sizeof line,
                "joining: min rate %.0f %%, tick cpu %.1f ms; sessions at most %zu, all closed by the host %s; host growth %ld MiB; "
                "10 s after they left %+ld MiB of the start",
                joining.minRate * 100, joining.tickCpuMs, most, allClosed ? (std::to_string(int(*allClosed)) + " s in").c_str() : "never",
                (peak - r.rssStart) / 1024, (rssKiB() - r.rssStart) / 1024);
  r.extra = line;
}

// The attacks that run in a process of their own: its sockets do not count toward the host's
// descriptors. Each of its threads (at the lowest priority) runs body with a buffer of 1-byte
// frames until the attack's end, counting the connections it makes.
using attackBody = void (*)(const Bytes& junk, Clock::time_point end, std::atomic<long>& made);
struct processAttack {
  const char* name;
  size_t junkBytes;
  int threads;
  attackBody body;
};

// 770 a second that each send what their socket takes at once and close.
void sendAndClose(const Bytes& junk, Clock::time_point end, std::atomic<long>& made) {
  auto next = Clock::now();
  while (Clock::now() < end) {
    int fd = dialRaw();
    if (fd >= 0) {
      (void)send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      close(fd);
      made++;
    }
    next += std::chrono::microseconds(7 * 1'000'000 / 770);
    std::this_thread::sleep_until(next);
  }
}

// Sends what the socket takes, waits for the host to close it, and dials again at once.
void sendAndRedial(const Bytes& junk, Clock::time_point end, std::atomic<long>& made) {
  uint8_t buf[4096];
  while (Clock::now() < end) {
    int fd = dialRaw();
    if (fd < 0) continue;
    made++;
    (void)send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    // Until the host closes it (or the attack ends).
    while (Clock::now() < end) {
      const ssize_t k = recv(fd, buf, sizeof buf, 0);
      if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) break;
    }
    close(fd);
  }
}

// Writes what the socket takes at once, closes and dials again at once, as fast as it can.
void sendCloseRedial(const Bytes& junk, Clock::time_point end, std::atomic<long>& made) {
  while (Clock::now() < end) {
    int fd = dialRaw();
    if (fd < 0) continue;
    made++;
    (void)send(fd, junk.data(), junk.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    close(fd);
  }
}

constexpr processAttack processAttacks[] = {
    {"garbage_conns", 300u << 10, 7, sendAndClose},
    {"garbage_redial", 64u << 10, 64, sendAndRedial},
    {"garbage_rain", 4u << 10, 64, sendCloseRedial},
};

// The named attack, for secs, in the attacker process: then how many connections it made, in a
// line on its standard output.
int runProcessAttack(const char* name, double secs) {
  const processAttack* a = nullptr;
  for (const processAttack& p : processAttacks) a = std::strcmp(p.name, name) == 0 ? &p : a;
  if (a == nullptr) return 2;
  Bytes junk;
  while (junk.size() < a->junkBytes) junk.insert(junk.end(), {0, 0, 0, 1, 0});
  std::atomic<long> made{0};
  std::vector<std::thread> ts;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(secs));
  for (int t = 0; t < a->threads; t++) ts.emplace_back([&] { a->body(junk, end, made); });
  for (auto& t : ts) t.join();
  std::printf("%ld\n", made.load());
  return 0;
}

// An attacker process started afresh from this program, not forked from the host's: a fork would
// share the host's memory copy-on-write, and the host's first writes to each page after it (a join
// acknowledgement's encoding, for one) would be the tick's cost to copy.
struct spawnedAttack {
  pid_t pid = -1;
  int out = -1;  // the attacker's standard output, read without waiting
  int in = -1;   // its standard input
  std::string got;
  bool ended = false;  // its standard output closed

  spawnedAttack() = default;
  spawnedAttack(spawnedAttack&& o) noexcept
      : pid(o.pid), out(std::exchange(o.out, -1)), in(std::exchange(o.in, -1)), got(std::move(o.got)), ended(o.ended) {}
  spawnedAttack(const spawnedAttack&) = delete;
  spawnedAttack& operator=(const spawnedAttack&) = delete;
  ~spawnedAttack() {
    if (out >= 0) close(out);
    if (in >= 0) close(in);
  }
  // The attacker has ended (or never started); the host keeps ticking meanwhile.
  bool over() const { return pid < 0 || waitpid(pid, nullptr, WNOHANG) != 0; }
  // The first line the attacker wrote, once whole; empty when it ended without one.
  std::optional<std::string> line() {
    char buf[256];
    ssize_t k = 0;
    while (out >= 0 && (k = read(out, buf, sizeof buf)) > 0) got.append(buf, size_t(k));
    ended |= out < 0 || k == 0;
    const size_t nl = got.find('\n');
    if (nl != std::string::npos) return got.substr(0, nl);
    return ended ? std::optional<std::string>("") : std::nullopt;
  }
  // Tells the attacker to go on.
  void go() {
    const char c = 'g';
    if (in >= 0) (void)!write(in, &c, 1);
  }
};
spawnedAttack spawnAttack(std::vector<std::string> args) {
  spawnedAttack a;
  int out[2], in[2];
  if (pipe(out) != 0) return a;
  if (pipe(in) != 0) {
    close(out[0]);
    close(out[1]);
    return a;
  }
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
  for (int fd : {out[0], out[1], in[0], in[1]}) posix_spawn_file_actions_addclose(&fa, fd);
  args.insert(args.begin(), {"host_attack_bench", "--attacker"});
  args.push_back(std::to_string(port));
  std::vector<char*> argv;
  for (std::string& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  const int err = posix_spawn(&a.pid, "/proc/self/exe", &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(out[1]);
  close(in[0]);
  if (err != 0) {
    a.pid = -1;
    close(out[0]);
    close(in[1]);
    return a;
  }
  fcntl(out[0], F_SETFL, O_NONBLOCK);
  a.out = out[0];
  a.in = in[1];
  return a;
}

// Short-lived connections from another process, 770 a second for the attack's length (at least
// 20 s): each sends what its socket takes at once of 300 KB of 1-byte frames and closes. The host's
// threads are counted every tick.
void garbageConns(bench& b, report& r) {
  const double secs = std::max(seconds, 20.0);
  spawnedAttack a = spawnAttack({"garbage_conns", std::to_string(secs)});
  int most = 0;
  b.play(0, r, [&] { most = std::max(most, threadCount()); }, [&] { return a.over(); });
  b.play(0, r, {}, [&] { return a.line().has_value(); });
  const long made = std::atol(a.line()->c_str());
  r.extra = "connections " + std::to_string(made) + " (" + std::to_string(int(double(made) / secs)) +
            " a second), host threads at most " + std::to_string(most);
}

// n connections that never send a byte, each dialled again as soon as the host closes it, and 10
// honest joiners that come one by one during the attack, each sending its join at once.
void idleConns(bench& b, report& r, size_t n) {
  std::atomic<int> acks{0}, rejects{0}, bare{0}, dials{0};
  // The attacker's sockets and the host's ends of them, in one process.
  rlimit old{};
  getrlimit(RLIMIT_NOFILE, &old);
  rlimit high = old;
  high.rlim_cur = old.rlim_max;
  setrlimit(RLIMIT_NOFILE, &high);
  const double keep = seconds;
  seconds = std::max(seconds, 8.0);  // past the join deadline, so that idle ones are redialled
  underAttack(b, r, [&](const std::atomic<bool>& stop) {
    std::thread crowd([&] {
      asAttacker();
      std::vector<int> fds(n);
      for (int& fd : fds) fd = dialRaw();
      std::vector<pollfd> ps(n);
      uint8_t buf[4096];
      while (!stop) {
        for (size_t i = 0; i < n; i++) ps[i] = {fds[i], POLLIN, 0};
        if (poll(ps.data(), n, 10) <= 0) continue;
        for (size_t i = 0; i < n; i++) {
          if (ps[i].revents == 0) continue;
          const ssize_t k = recv(fds[i], buf, sizeof buf, MSG_DONTWAIT);
          if (k > 0 || (k < 0 && (errno == EAGAIN || errno == EINTR))) continue;  // a refusal
          close(fds[i]);
          fds[i] = dialRaw();
          dials++;
        }
      }
      for (int fd : fds) close(fd);
    });
    std::vector<std::thread> joiners;
    for (int i = 0; i < 10; i++) {
      std::this_thread::sleep_for(std::chrono::duration<double>(seconds * 0.07));
      joiners.emplace_back([&, i] {
        const int fd = dialRaw();
        std::string why;
        const int k = fd >= 0 && sendAll(fd, frame(joinMsg("j" + std::to_string(i))), stop) ? firstKind(fd, why) : 0;
        if (k == protocol::ServerJoinAck) acks++;
        else if (k == protocol::ServerReject) rejects++;
        else bare++;
        if (fd >= 0) close(fd);
      });
    }
    for (auto& t : joiners) t.join();
    crowd.join();
  });
  r.extra = std::to_string(acks) + " of 10 joins acknowledged, " + std::to_string(rejects) + " refused, " +
            std::to_string(bare) + " saw only the close; " + std::to_string(dials) + " redials";
  seconds = keep;
  setrlimit(RLIMIT_NOFILE, &old);
}
void idle64(bench& b, report& r) { idleConns(b, r, 64); }
void idle100(bench& b, report& r) { idleConns(b, r, 100); }
void idle500(bench& b, report& r) { idleConns(b, r, 500); }

// In an attacker process: once all n clients have been answered, says how many joined and how
// many were refused, and waits for the host's word to go; false when the host has gone instead.
bool joinsToldAndGo(const std::atomic<int>& acked, const std::atomic<int>& refused, int n) {
  while (acked + refused < n) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::printf("%d %d\n", acked.load(), refused.load());
  std::fflush(stdout);
  char c;
  return read(STDIN_FILENO, &c, 1) == 1;
}

// From another process, n joined clients that write valid inputs as fast as their sockets take
// them, under a limit of 32 players (the host's own and the honest client included), for at least
// 20 s. Each reads what the host sends. They all join first and the process says how many were
// acknowledged; the attack proper is counted from the host's word to go, and the joining ticks
// are shown on their own.
int runJoinedFlood(double secs, int n) {
  std::atomic<int> acked{0}, refused{0};
  std::atomic<bool> stop{false}, go{false};
  Bytes batch;
  for (uint32_t seq = 1; batch.size() < (256u << 10); seq++) {
    const Bytes f = frame(inputMsg(seq));
    batch.insert(batch.end(), f.begin(), f.end());
  }
  std::vector<std::thread> ts;
  for (int i = 0; i < n; i++) {
    ts.emplace_back([&, i] {
      int fd = dialRaw();
      if (fd < 0) {
        refused++;
        return;
      }
      std::string why;
      const int k = sendAll(fd, frame(joinMsg("f" + std::to_string(i))), stop) ? firstKind(fd, why) : 0;
      (k == protocol::ServerJoinAck ? acked : refused)++;
      std::atomic<bool> done{false};
      std::thread reader([&] { drain(fd, done); });
      while (!go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      while (!stop && k == protocol::ServerJoinAck && sendAll(fd, batch, stop)) {
      }
      done = true;
      shutdown(fd, SHUT_RDWR);
      reader.join();
      close(fd);
    });
  }
  if (joinsToldAndGo(acked, refused, n)) {
    go = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(secs));
  }
  stop = true;
  for (auto& t : ts) t.join();
  return 0;
}

void joinedInputFlood(bench& b, report& r, int n) {
  const double secs = std::max(seconds, 20.0);
  spawnedAttack a = spawnAttack({"joined_flood", std::to_string(secs), std::to_string(n)});
  report joining;
  b.play(0, joining, {}, [&] { return a.line().has_value(); });
  int acked = 0, refused = n;
  std::sscanf(a.line()->c_str(), "%d %d", &acked, &refused);
  b.play(0.5, joining);
  r.from = Clock::now();
  a.go();
  b.play(secs, r);
  b.play(0, r, {}, [&] { return a.over(); });
  char line[192];
  std::snprintf(line, sizeof line, "%d joined, %d refused; while they joined: tick cpu %.1f ms", acked, refused,
                joining.tickCpuMs);
  r.extra = line;
}
void joinedFlood30(bench& b, report& r) { joinedInputFlood(b, r, 30); }
void joinedFlood8(bench& b, report& r) { joinedInputFlood(b, r, 8); }

// CPU time (user and system) of each of this process's threads, by thread id, with its name.
struct threadTimes {
  std::string name;
  double secs = 0;
};
std::map<int, threadTimes> threadCPUs() {
  std::map<int, threadTimes> out;
  const double tick = double(sysconf(_SC_CLK_TCK));
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(e.path() / "stat");
    std::string line;
    if (!std::getline(f, line)) continue;
    // "tid (name) state ..." : the name may hold spaces, the fields after it do not.
    const size_t open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; i++) {
      if (i == 14) utime = std::stoull(field);
      if (i == 15) stime = std::stoull(field);
    }
    out[std::stoi(e.path().filename().string())] = {line.substr(open + 1, close - open - 1), double(utime + stime) / tick};
  }
  return out;
}

// The thread of this process waiting in accept(2): the host's accept task, which has no name of
// its own.
int acceptThread() {
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream f(e.path() / "syscall");
    long nr = -1;
    if (f >> nr && (nr == SYS_accept4 || nr == SYS_accept)) return std::stoi(e.path().filename().string());
  }
  return -1;
}

// From another process, 64 connections at a time that each write 1-byte frames, dialled again
// as the attack says, for at least 20 s; five honest joiners come one by one during it, each
// timed from its dial to its answer. The host's threads are counted every tick, and the CPU
// that its accept task, its reader (the poller), its closer and its writers spent is told as a
// share of one core.
void garbageRain(bench& b, report& r, const char* attacker) {
  const double secs = std::max(seconds, 20.0);
  const int accepter = acceptThread();
  const std::map<int, threadTimes> cpu0 = threadCPUs();
  const auto start = Clock::now();
  spawnedAttack a = spawnAttack({attacker, std::to_string(secs)});
  std::atomic<int> within{0}, answered{0};
  std::atomic<long> slowestMs{0};
  std::atomic<bool> probesDone{false};
  std::string outcomes(5, '-');
  std::thread probes([&] {
    std::atomic<bool> never{false};
    for (int i = 0; i < 5; i++) {
      std::this_thread::sleep_for(std::chrono::duration<double>(secs / 6));
      const auto t0 = Clock::now();
      const int fd = dialRaw();
      std::string why;
      const bool sent = fd >= 0 && sendAll(fd, frame(joinMsg("p" + std::to_string(i))), never);
      const int k = sent ? firstKind(fd, why) : 0;
      const long ms = long(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
      if (k == protocol::ServerJoinAck) {
        answered++;
        if (ms <= 1000) within++;
        slowestMs = std::max(slowestMs.load(), ms);
      }
      // What each joiner met: a acknowledged, r refused, c only the close, s silence for 10 s,
      // d its dial or its join's send failed.
      outcomes[size_t(i)] = k == protocol::ServerJoinAck ? 'a'
                            : k == protocol::ServerReject ? 'r'
                            : !sent                       ? 'd'
                            : k == 0                      ? 'c'
                                                          : 's';
      if (fd >= 0) close(fd);
    }
    probesDone = true;
  });
  int most = 0;
  size_t sessionsMost = 0;
  b.play(0, r, [&] {
    most = std::max(most, threadCount());
    sessionsMost = std::max(sessionsMost, b.host.arena->sessions.size());
  }, [&] { return a.over(); });
  const double span = std::chrono::duration<double>(Clock::now() - start).count();
  const std::map<int, threadTimes> cpu1 = threadCPUs();
  b.play(0, r, {}, [&] { return probesDone.load(); });
  probes.join();
  b.play(0, r, {}, [&] { return a.line().has_value(); });
  const long made = std::atol(a.line()->c_str());
  // Shares of one core while the attack ran; a thread gone meanwhile (a writer) is not counted.
  double acceptCPU = 0, pollerCPU = 0, closerCPU = 0, writersCPU = 0, tickCPU = 0;
  for (const auto& [tid, t] : cpu1) {
    auto was = cpu0.find(tid);
    const double used = (t.secs - (was != cpu0.end() ? was->second.secs : 0)) / span * 100;
    if (tid == accepter) acceptCPU += used;
    else if (tid == getpid()) tickCPU += used;
    else if (t.name == "tcp-poller") pollerCPU += used;
    else if (t.name == "conn-closer") closerCPU += used;
    else if (t.name == "tcp-writer") writersCPU += used;
  }
  char line[384];
  std::snprintf(line, sizeof line,
                "connections %ld (%d a second); joins answered %d of 5 (%s), %d within 1 s, slowest %ld ms; "
                "host threads at most %d, sessions at most %zu; cpu %%: accept %.0f, reader %.0f, closer %.0f, "
                "writers %.0f, tick %.0f",
                made, int(double(made) / secs), answered.load(), outcomes.c_str(), within.load(), slowestMs.load(),
                most, sessionsMost, acceptCPU, pollerCPU, closerCPU, writersCPU, tickCPU);
  r.extra = line;
}
// Each connection writes what its socket takes of 64 KiB and waits for the host to close it.
void garbageRedial(bench& b, report& r) { garbageRain(b, r, "garbage_redial"); }
// Full speed: each connection writes 4 KiB of 1-byte frames, closes at once and is dialled again,
// whatever the host does.
void garbageRainFull(bench& b, report& r) { garbageRain(b, r, "garbage_rain"); }

// The host's end of the connection whose client end is fd, found among this process's
// descriptors (the host runs here); -1 when there is none.
int hostEndOf(int fd) {
  sockaddr_in mine{};
  socklen_t n = sizeof mine;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&mine), &n) != 0) return -1;
  for (int h = 3; h < 65536; h++) {
    // The host may listen on IPv6 as well: the port sits at the same place in both forms.
    sockaddr_storage peer{};
    socklen_t k = sizeof peer;
    if (h == fd || getpeername(h, reinterpret_cast<sockaddr*>(&peer), &k) != 0) continue;
    if (reinterpret_cast<const sockaddr_in&>(peer).sin_port == mine.sin_port) return h;
  }
  return -1;
}

// Joined clients behind a 64 KiB send buffer on the host's side (not loopback-sized) that stop
// reading: one for 5 s, as a player whose window is dragged, then reads again; one for good.
// When does the host close each?
void pauseThenStall(bench& b, report& r) {
  std::atomic<bool> never{false};
  auto joined = [&](const char* name) {
    int fd = dialRaw();
    std::string why;
    if (fd < 0 || !sendAll(fd, frame(joinMsg(name)), never)) return -1;
    std::atomic<int> k{-1};
    std::thread t([&] { k = firstKind(fd, why); });
    b.play(0, r, {}, [&] { return k.load() != -1; });
    t.join();
    if (k != protocol::ServerJoinAck) return -1;
    b.play(0.3, r);  // the host's end is adopted and its writer is going
    const int h = hostEndOf(fd);
    const int small = 64 << 10;
    if (h < 0 || setsockopt(h, SOL_SOCKET, SO_SNDBUF, &small, sizeof small) != 0) {
      std::fprintf(stderr, "pause_then_stall: the host's end of %s was not found\n", name);
    }
    const int tiny = 4 << 10;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &tiny, sizeof tiny);
    return fd;
  };
  const int paused = joined("paused"), stalled = joined("stalled");
  // Whether the host still holds the session of the pilot called name: a client that does not
  // read cannot see the host's close (the close waits behind the unsent bytes).
  auto held = [&](const char* name) {
    for (server::session& s : b.host.arena->sessions) {
      const sim::Ship* ship = b.host.arena->shipOf(s);
      if (ship && ship->Pilot == name) return true;
    }
    return false;
  };
  std::vector<uint8_t> buf(1 << 16);
  auto readAway = [&](int fd) {
    while (recv(fd, buf.data(), buf.size(), MSG_DONTWAIT) > 0) {
    }
  };
  const auto t0 = Clock::now();
  std::optional<double> stallClosed;
  b.play(5, r);
  bool pausedKept = held("paused");
  b.play(0, r, [&] {
    readAway(paused);  // reads again after its pause
    pausedKept = pausedKept && held("paused");
    if (!stallClosed && !held("stalled")) stallClosed = std::chrono::duration<double>(Clock::now() - t0).count();
  }, [&] { return stallClosed || Clock::now() - t0 > std::chrono::seconds(30); });
  char line[192];
  std::snprintf(line, sizeof line, "5 s pause: %s; stalled for good: %s", pausedKept ? "kept" : "closed",
                stallClosed ? ("closed at " + std::to_string(int(*stallClosed)) + " s").c_str() : "not closed in 30 s");
  r.extra = line;
  if (paused >= 0) close(paused);
  if (stalled >= 0) close(stalled);
}

// Clients that read slowly or not at all, from another process: n joined clients, each reading its join answer and then, for the attack's length (at least 30 s), one
// of: reading 16, 32, 48 or 64 KiB a second through a 4 KiB receive buffer ("slow"; "slow64" all
// at 64), nothing
// ("stalled"), or nothing while chatting at the chat limit, all at the same moment ("chat").
// The process says how many joined, starts on the host's word, and closes its connections at the
// end of its time or on the host's second word.
int runReaderAttack(const char* name, double secs, int n) {
  const bool at64 = std::strcmp(name, "slow64") == 0;
  const bool slow = at64 || std::strcmp(name, "slow") == 0, chat = std::strcmp(name, "chat") == 0;
  if (!slow && !chat && std::strcmp(name, "stalled") != 0) return -1;
  std::atomic<int> acked{0}, refused{0};
  static std::atomic<bool> stop{false}, go{false};  // the timer below may outlive this call
  std::vector<std::thread> ts;
  const Bytes line = frame(chatMsg(40));
  const auto chatFrom = Clock::now();
  for (int i = 0; i < n; i++) {
    ts.emplace_back([&, i] {
      int fd = socket(AF_INET, SOCK_STREAM, 0);
      if (slow) {
        const int small = 4 << 10;  // set before connecting, so the window is small from the start
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      }
      sockaddr_in sa{};
      sa.sin_family = AF_INET;
      sa.sin_port = htons(uint16_t(port));
      inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
      timeval tv{0, 100000};
      setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
      setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      std::string why;
      const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0 &&
                      sendAll(fd, frame(joinMsg("r" + std::to_string(i))), stop) &&
                      firstKind(fd, why) == protocol::ServerJoinAck;
      (ok ? acked : refused)++;
      while (!go && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const double perSecond = double(16 << 10) * (at64 ? 4 : 1 + i % 4);
      std::vector<uint8_t> buf(4096);
      auto next = Clock::now();
      int64_t rounds = 0;
      while (ok && !stop) {
        if (slow) {
          // 20 reads a second, each of its share.
          size_t budget = size_t(perSecond / 20);
          while (budget > 0) {
            const ssize_t k = recv(fd, buf.data(), std::min(budget, buf.size()), MSG_DONTWAIT);
            if (k <= 0) break;
            budget -= size_t(k);
          }
          next += std::chrono::milliseconds(50);
        } else if (chat) {
          // Every chatter's line in the same moment, at the chat limit (0.7 a second).
          if (!sendAll(fd, line, stop)) break;
          next = chatFrom + std::chrono::milliseconds(1429 * ++rounds);
        } else {
          next += std::chrono::milliseconds(50);
        }
        std::this_thread::sleep_until(next);
      }
      close(fd);
    });
  }
  if (joinsToldAndGo(acked, refused, n)) {
    go = true;
    std::thread timer([&] {
      std::this_thread::sleep_for(std::chrono::duration<double>(secs));
      stop = true;
    });
    timer.detach();
    char c;
    (void)!read(STDIN_FILENO, &c, 1);  // the host's second word, or its end
  }
  stop = true;
  for (auto& t : ts) t.join();
  return 0;
}

// CPU taken by the host's threads whose names begin with a prefix, summed over every thread
// seen, also those that ended between two looks (short of their last moments).
struct threadsCPU {
  std::string prefix;
  std::map<std::string, uint64_t> last;  // by thread id
  uint64_t total = 0;                    // ns

  void sample() {
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) {
      std::ifstream comm(e.path() / "comm");
      std::string name;
      std::getline(comm, name);
      if (name.rfind(prefix, 0) != 0) continue;
      std::ifstream st(e.path() / "schedstat");
      uint64_t ns = 0;
      if (!(st >> ns)) continue;
      uint64_t& was = last[e.path().filename().string()];
      total += ns >= was ? ns - was : 0;
      was = ns;
    }
  }
};

// n such clients against 16 bots (or as many as given): the host's writer threads' CPU while they are there (in all, and
// in the worst second), when the host has closed them, the host's threads and memory while they
// stay, and its memory 10 s after they have gone.
void readers(bench& b, report& r, const char* kind, int n, int64_t bots = 16) {
  b.host.arena->SetBotCount(bots);
  report warm;
  b.play(2, warm);
  const double secs = std::max(seconds, 30.0);
  // The attacker's own time runs a little longer: who is still there is looked at before it ends.
  spawnedAttack a = spawnAttack({kind, std::to_string(secs + 5), std::to_string(n)});
  report joining;
  b.play(0, joining, {}, [&] { return a.line().has_value(); });
  int acked = 0, refused = n;
  std::sscanf(a.line()->c_str(), "%d %d", &acked, &refused);
  b.play(0.5, joining);
  r.rssStart = rssKiB();
  r.rssPeak = 0;
  r.from = Clock::now();
  threadsCPU writers{"tcp-writer", {}, 0};
  writers.sample();
  const uint64_t before = writers.total;
  a.go();
  const auto t0 = Clock::now();
  int most = 0, ticks = 0;
  size_t base = 2;  // the host's own session and the honest client's
  std::optional<double> allClosed;
  double worstSecond = 0;
  uint64_t secondFrom = writers.total;
  auto secondAt = t0;
  auto look = [&] {
    if (++ticks % 30 != 0) return;  // every quarter second: reading /proc costs the tick
    most = std::max(most, threadCount());
    writers.sample();
    const auto now = Clock::now();
    if (now - secondAt >= std::chrono::seconds(1)) {
      worstSecond = std::max(worstSecond, double(writers.total - secondFrom) / 1e9 /
                                              std::chrono::duration<double>(now - secondAt).count());
      secondFrom = writers.total;
      secondAt = now;
    }
    if (!allClosed && b.host.arena->sessions.size() <= base) {
      allClosed = std::chrono::duration<double>(now - t0).count();
    }
  };
  b.play(secs, r, look);
  // The honest client while they are all there: the host closes those that take nothing in once
  // their oldest message has waited its limit, and what follows is the machine's load alone.
  report during;
  during.ticks = r.ticks;
  const auto stay = std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(server::kStalledSendLimit));
  b.gaps(t0, t0 + stay, during);
  const double cpu = double(writers.total - before) / 1e9 / std::chrono::duration<double>(Clock::now() - t0).count();
  const size_t left = b.host.arena->sessions.size() - std::min(base, b.host.arena->sessions.size());
  const long peak = r.rssPeak;
  a.go();  // they leave
  b.play(0, r, {}, [&] { return a.over(); });
  b.play(10, r);
  char line[512];
  std::snprintf(line, sizeof line,
                "in the first %.0f s: gap %.1f ms (at %.1f s; %s); %d joined, %d refused; writer threads %.0f %% of a core (worst second %.0f %%); %s; %zu still there "
                "at the end; host threads at most %d, growth %+ld MiB; 10 s after they left %+ld MiB of the start",
                std::chrono::duration<double>(stay).count(), during.gapMs, during.gapAt, during.gapWhy.c_str(), acked,
                refused, cpu * 100, worstSecond * 100,
                allClosed ? ("all closed by the host " + std::to_string(int(*allClosed)) + " s in").c_str()
                          : "not all closed by the host",
                left, most, (peak - r.rssStart) / 1024, (rssKiB() - r.rssStart) / 1024);
  r.extra = line;
}
void slowReaders50(bench& b, report& r) { readers(b, r, "slow", 50); }
void slowReaders50At64(bench& b, report& r) { readers(b, r, "slow64", 50); }
void stalledReaders30(bench& b, report& r) { readers(b, r, "stalled", 30); }
void stalledReaders60(bench& b, report& r) { readers(b, r, "stalled", 60); }
void stalledReaders100(bench& b, report& r) { readers(b, r, "stalled", 100); }
// Against the host's usual 3 bots, so that the ticks' figures are the chat's.
void chatToNonReaders30(bench& b, report& r) { readers(b, r, "chat", 30, 3); }
// The same 30 s without them: what the machine's load alone costs the honest client.
void chatToNonReaders0(bench& b, report& r) { readers(b, r, "chat", 0, 3); }

struct attack {
  const char* name;
  attackFn fn;
  int64_t maxPlayers = 0;  // the host's player limit; 0 = none
} attacks[] = {
    {"input_flood", inputFlood}, {"tiny_frames", tinyFrames}, {"chat_1mib", bigChat},
    {"chat_60mib", hugeChat},    {"leaves_64", leaves},       {"joins_64", joins},
    {"partial_frames", partialFrames}, {"frames_over_join_bound", overJoinBound},
    {"frames_at_join_bound", atJoinBound}, {"joined_frames_over_bound", overClientBound},
    {"joined_frames_over_8mib", overCeiling},
    {"join_crowd_96", joinCrowd}, {"never_read_100", neverRead},
    {"conn_burst_1500", connBurst},
    {"never_read_100_bots_16", neverReadBots}, {"garbage_conns_770", garbageConns},
    {"idle_64", idle64}, {"idle_100", idle100}, {"idle_500", idle500},
    {"joined_flood_30", joinedFlood30, 32}, {"joined_flood_8", joinedFlood8, 32},
    {"garbage_redial_64", garbageRedial}, {"pause_then_stall", pauseThenStall},
    {"garbage_rain_64", garbageRainFull},
    {"slow_readers_50", slowReaders50}, {"slow_readers_50_at_64", slowReaders50At64},
    {"stalled_readers_30", stalledReaders30},
    {"stalled_readers_60", stalledReaders60}, {"stalled_readers_100", stalledReaders100},
    {"chat_to_non_readers_30", chatToNonReaders30}, {"chat_to_non_readers_0", chatToNonReaders0},
};

}  // namespace

int main(int argc, char** argv) {
  // An attacker process: --attacker NAME SECONDS [COUNT] PORT.
  if (argc >= 5 && std::strcmp(argv[1], "--attacker") == 0) {
    asAttacker();
    onOtherCores();
    port = std::atoi(argv[argc - 1]);
    const double secs = std::atof(argv[3]);
    if (std::strcmp(argv[2], "joined_flood") == 0) return argc == 6 ? runJoinedFlood(secs, std::atoi(argv[4])) : 2;
    if (int rc = runReaderAttack(argv[2], secs, argc == 6 ? std::atoi(argv[4]) : 0); rc >= 0) return rc;
    return runProcessAttack(argv[2], secs);
  }
  splitCores();
  if (argc > 1) seconds = std::atof(argv[1]);
  std::signal(SIGPIPE, SIG_IGN);  // an attacker process that has gone is no reason to end
  // Saves and host accounts go to a folder of the run's own.
  char tmpl[] = "/tmp/vexal-host-attack-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  chat1MiB = chatMsg(1u << 20);
  chat60MiB = chatMsg(60u << 20);
  for (const attack& a : attacks) {
    bool wanted = argc <= 2;
    for (int i = 2; i < argc; i++) wanted |= std::strcmp(argv[i], a.name) == 0;
    if (!wanted) continue;
    report r;
    {
      bench b;
      if (!b.start(a.maxPlayers)) return 1;
      report warm;
      b.play(1, warm);  // joined and playing
      r.rssStart = rssKiB();
      r.from = Clock::now();
      a.fn(b, r);
      const auto to = Clock::now();
      report calm;
      b.play(1, calm);  // the attackers are gone
      r.rssEnd = rssKiB();
      b.gaps(*r.from, to, r);
    }
    // How the ticks' CPU spreads: on a loaded machine the longest one is often another
    // process's doing (preemption, the caches it left cold).
    std::vector<float> cpus = r.tickCpus;
    std::sort(cpus.begin(), cpus.end());
    const size_t over = size_t(cpus.end() - std::upper_bound(cpus.begin(), cpus.end(), 5.0f));
    const double p99 = cpus.empty() ? 0 : cpus[std::min(cpus.size() - 1, cpus.size() * 99 / 100)];
    std::printf("%-16s gap %7.1f ms (at %.1f s; %s)  min rate %4.0f %%  tick %7.1f ms (cpu %7.1f ms, p99 %.1f, %zu of %zu over 5 ms)  "
                "rss %4ld -> peak %4ld, end %4ld MiB  %s\n",
                a.name, r.gapMs, r.gapAt, r.gapWhy.c_str(), r.minRate * 100, r.tickMs, r.tickCpuMs, p99, over, cpus.size(), r.rssStart / 1024,
                r.rssPeak / 1024, r.rssEnd / 1024, r.extra.c_str());
    std::fflush(stdout);
  }
  std::filesystem::remove_all(home);
  return 0;
}
