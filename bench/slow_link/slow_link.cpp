// Clients on slow links beside bots: a real LAN host (as the game starts it, ticked 120 times a
// second on this thread), in one of two ways.
//
// App-level (the default): a full-speed TCP client, clients whose reading is held to a steady rate
// (a socket reader taking a share of its rate every 10 ms, with a small receive buffer, so that
// what it cannot take waits on the host's side as behind a slow link), and one that stops reading
// after a few seconds. The age of what a client is shown is how long ago the full-speed client got
// the snapshot it shows now, sampled every 10 ms. Flags: [seconds, default 40] [rates in KiB/s,
// default 16 32 64].
//
// Over a real bottleneck (-shape): the host and one client inside a private network namespace
// (root only), whose loopback (its MTU a real link's) is shaped with a 400 ms queue: "both" ways
// with one token bucket, so that the client's own inputs and acknowledgements share the rate, or
// only the "host" side (a byte queue on the host's sending port), or only the "client" side (the
// same on the client's, a thin uplink). The client is a full-speed reader, or the real game
// (-vexal PATH, run under xvfb-run with -connect). The age of what the reader is shown is how long
// ago the host made the snapshot it shows now, sampled every 2 ms; its snapshots a second are set
// beside what the rest of the link carries (the rate less what the client sends, over the
// snapshots' mean size). With the client's side shaped (both, client) the reader makes an input
// every update, as the game does, and sends the newest while nothing it sent waits
// unacknowledged, or 30 ms after the last; the host notes each second the inputs it took and how
// old they were. Or over a delay line (-shape delay -via NETNS:ADDR, see delay_line.sh): the host
// in this process's namespace, the client in NETNS dialling ADDR.
// With -map the host plays that map, and the game's join is timed: what its answer takes on the
// wire (a guest's join over the loopback before it is shaped), and when the game, joined, first
// sends an input.
// Flags: -shape both|host|client|delay -rate KiB/s [-bots N] [-seconds S] [-vexal PATH]
// [-via NETNS:ADDR] [-map PATH] [-cc CONGESTION_CONTROL, the host's].
//
// Every client decodes what it reads. Prints a line a second and, for each client, when and why it
// was closed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/inprocess.h"
#include "base/format.h"
#include "common/lan_host.h"
#include "protocol/messages.h"
#include "client/client.h"
#include "server/arena.h"
#include "transport/tcp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

int bots = 16;
// The slow readers' sockets: a small receive buffer (the kernel doubles it), so what they cannot
// take waits on the host's side, as behind a slow link, not in their own buffers; and segments
// of a real link's size, so their window opens as a real one does (with loopback's 64 KiB
// segments a window this small waits for the sender's probes, a fifth of a second each).
constexpr int kRcvBuf = 4096;
constexpr int kSegment = 1460;
constexpr auto kReadEvery = std::chrono::milliseconds(10);
constexpr auto kInputEvery = std::chrono::microseconds(16667);
// On a thin uplink (-shape client): an input made every update, the newest sent while nothing
// sent before waits unacknowledged, and at least this often.
constexpr auto kMadeEvery = std::chrono::microseconds(8333);
constexpr auto kThinFloor = std::chrono::milliseconds(30);
constexpr double kStallAfter = 5;
constexpr size_t kJoinSeconds = 2;  // seconds of full-speed reading before the stalled one stops

Clock::time_point t0;
double since(Clock::time_point t) { return std::chrono::duration<double>(t - t0).count(); }

Bytes frame(const Bytes& body) {
  const auto n = static_cast<uint32_t>(body.size());
  Bytes b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

Bytes joinFrame(const std::string& name) {
  return frame(*protocol::EncodeClient(
      {.Kind = protocol::ClientJoin, .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, ""})}));
}

Bytes inputFrame(uint32_t seq) {
  return frame(*protocol::EncodeClient(
      {.Kind = protocol::ClientInput, .Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{seq, {}})}));
}

// Over a delay line (-shape delay -via NETNS:ADDR): the client's namespace and the host's address
// seen from it; the client dials from a thread that entered that namespace.
std::string clientNetns, hostAddress = "127.0.0.1";

int dial(int port, int rcvbuf) {
  if (!clientNetns.empty()) {
    const int ns = open(("/run/netns/" + clientNetns).c_str(), O_RDONLY | O_CLOEXEC);
    if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) return -1;  // this thread only
    close(ns);
  }
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  // Before connecting, so the window it offers is small from the start.
  if (rcvbuf > 0) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &kSegment, sizeof kSegment);
  }
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, hostAddress.c_str(), &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

void sendAll(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    const ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k <= 0) return;  // a full socket or a closed one: an input more or less changes nothing
    off += size_t(k);
  }
}

// Frames out of a byte stream, decoded.
struct framer {
  Bytes buf;
  size_t kinds[8] = {}, bytes[8] = {};  // messages read of each kind, and their bytes
  // What came, decoded: for each snapshot its tick, for a refusal its reason.
  template <typename OnSnap, typename OnReject>
  void feed(const uint8_t* p, size_t n, OnSnap onSnap, OnReject onReject) {
    buf.insert(buf.end(), p, p + n);
    size_t off = 0;
    while (buf.size() - off >= 4) {
      const size_t len = (size_t(buf[off]) << 24) | (size_t(buf[off + 1]) << 16) | (size_t(buf[off + 2]) << 8) | buf[off + 3];
      if (buf.size() - off - 4 < len) break;
      auto m = protocol::DecodeServer(std::span<const uint8_t>(buf.data() + off + 4, len));
      if (m.ok() && m->Kind < 8) {
        kinds[m->Kind]++;
        bytes[m->Kind] += 4 + len;
      }
      if (m.ok() && m->Kind == protocol::ServerSnapshot && m->Snapshot) onSnap(m->Snapshot->Tick, 4 + len);
      if (m.ok() && m->Kind == protocol::ServerReject && m->Reject) onReject(m->Reject->Reason);
      off += 4 + len;
    }
    buf.erase(buf.begin(), buf.begin() + std::ptrdiff_t(off));
  }
};

std::atomic<bool> stop{false};

// When the full-speed client got each tick.
struct reference {
  std::mutex mu;
  std::vector<std::optional<Clock::time_point>> at;  // by tick
  std::vector<int> perSecond;

  void got(uint64_t tick, Clock::time_point t) {
    std::lock_guard<std::mutex> lock(mu);
    if (at.size() <= tick) at.resize(tick + 1 + 4096);
    if (!at[tick]) at[tick] = t;
    const size_t s = size_t(std::max(0.0, since(t)));
    if (perSecond.size() <= s) perSecond.resize(s + 1);
    perSecond[s]++;
  }
  std::optional<Clock::time_point> when(uint64_t tick) {
    std::lock_guard<std::mutex> lock(mu);
    return tick < at.size() ? at[tick] : std::nullopt;
  }
};
// The full-speed client's (app-level) or the host's (over a bottleneck) time for each tick.
reference ref;
bool shaped = false;
bool thinUplink = false;  // the client's side is shaped: -shape both or client
std::string mapPath;  // -map: the host's map, and the join timed

template <typename T>
void addAt(std::vector<T>& v, size_t i, T x) {
  if (v.size() <= i) v.resize(i + 1);
  v[i] += x;
}

struct reader {
  std::string name;
  double rate = 0;  // bytes a second; 0 reads all it can
  bool stalls = false;
  int fd = -1;
  std::mutex mu;
  std::vector<std::vector<double>> ages;  // by second
  std::optional<double> firstSnap, closedAt, rejectAt;
  std::string reason;
  std::string kinds;  // what it read, by kind
  std::thread th;
  // Over a bottleneck, by second: snapshots, their bytes, and the bytes this client sent.
  std::vector<int> snaps;
  std::vector<size_t> snapBytes, sent;
  std::vector<Clock::time_point> madeAt;  // by input number, on a thin uplink

  bool measured() const { return rate > 0 || (shaped && !stalls); }

  void send(const Bytes& b) {
    sendAll(fd, b);
    std::lock_guard<std::mutex> lock(mu);
    addAt(sent, size_t(std::max(0.0, since(Clock::now()))), b.size());
  }

  void run(int port) {
    fd = dial(port, rate > 0 ? kRcvBuf : 0);
    if (fd < 0) return;
    send(joinFrame(name));
    framer f;
    Bytes buf(1 << 16);
    uint64_t shown = 0;
    uint32_t seq = 1;
    auto nextRead = Clock::now(), nextInput = Clock::now(), lastSent = Clock::now();
    while (!stop) {
      const auto now = Clock::now();
      if (now >= nextInput && thinUplink) {
        {
          std::lock_guard<std::mutex> lock(mu);
          madeAt.push_back(now);  // input madeAt.size()
        }
        int unacked = 0;
        if (ioctl(fd, TIOCOUTQ, &unacked) != 0 || unacked == 0 || now - lastSent >= kThinFloor) {
          send(inputFrame(uint32_t(madeAt.size())));
          lastSent = now;
        }
        nextInput += kMadeEvery;
      } else if (now >= nextInput) {
        send(inputFrame(seq++));
        nextInput += kInputEvery;
      }
      const bool stalled = stalls && since(now) >= kStallAfter;
      if (!stalled && (rate == 0 || now >= nextRead)) {
        size_t budget = rate > 0 ? size_t(rate * std::chrono::duration<double>(kReadEvery).count()) : buf.size();
        for (;;) {
          const ssize_t k = recv(fd, buf.data(), std::min(budget, buf.size()), MSG_DONTWAIT);
          if (k == 0 || (k < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            std::lock_guard<std::mutex> lock(mu);
            if (!closedAt) closedAt = since(Clock::now());
            break;
          }
          if (k <= 0) break;
          const auto at = Clock::now();
          f.feed(buf.data(), size_t(k),
                 [&](uint64_t tick, size_t n) {
                   shown = tick;
                   if (rate == 0 && !stalls && !shaped) ref.got(tick, at);
                   std::lock_guard<std::mutex> lock(mu);
                   if (!firstSnap) firstSnap = since(at);
                   const size_t sec = size_t(std::max(0.0, since(at)));
                   addAt(snaps, sec, 1);
                   addAt(snapBytes, sec, n);
                 },
                 [&](const std::string& why) {
                   std::lock_guard<std::mutex> lock(mu);
                   reason = why;
                   rejectAt = since(at);
                 });
          if (rate > 0) {
            budget -= size_t(k);
            if (budget == 0) break;
          }
        }
        if (rate > 0) nextRead += kReadEvery;
        if (closedAt) break;
      }
      if (measured() && shown > 0) {
        if (auto got = ref.when(shown)) {
          const auto t = Clock::now();
          std::lock_guard<std::mutex> lock(mu);
          const size_t s = size_t(since(t));
          if (ages.size() <= s) ages.resize(s + 1);
          ages[s].push_back(std::chrono::duration<double>(t - *got).count());
        }
      }
      if (measured()) {
        std::lock_guard<std::mutex> lock(mu);
        kinds.clear();
        const char* names[8] = {"?", "join answer", "snapshots", "pilot states", "results", "chat", "refusal", "?"};
        for (int k = 1; k < 7; k++) {
          if (f.kinds[k] > 0) kinds += base::Sprintf("%s%d %s (%d KB)", kinds.empty() ? "" : ", ", f.kinds[k], names[k], f.bytes[k] / 1000);
        }
      }
      if (rate == 0 && !stalled) {
        pollfd pf{fd, POLLIN, 0};
        (void)poll(&pf, 1, 2);
      } else {
        std::this_thread::sleep_until(std::min(nextInput, rate > 0 ? nextRead : nextInput));
      }
    }
  }
};

// Runs a command of iproute2 inside the namespace; false (and why) when it fails.
bool sh(const std::string& cmd) {
  if (std::system(cmd.c_str()) == 0) return true;
  std::fprintf(stderr, "failed: %s\n", cmd.c_str());
  return false;
}

// The loopback of this process's own network namespace, shaped: a real link's MTU, and a 400 ms
// queue at rate (bytes a second) both ways (one token bucket for every packet), or on the host's
// sending port only, or on what is sent to it only (the client's uplink).
bool shapeLink(const std::string& way, double rate, int port) {
  const long bits = long(rate * 8);
  if (!sh("ip link set lo mtu 1500 && ip link set lo up")) return false;
  if (way == "both") {
    return sh(base::Sprintf("tc qdisc add dev lo root tbf rate %dbit burst 8kb latency 400ms", bits));
  }
  const long queue = long(rate * 0.4);
  return sh("tc qdisc add dev lo root handle 1: htb default 10") &&
         sh("tc class add dev lo parent 1: classid 1:10 htb rate 10gbit") &&
         sh(base::Sprintf("tc class add dev lo parent 1: classid 1:20 htb rate %dbit ceil %dbit", bits, bits)) &&
         sh(base::Sprintf("tc qdisc add dev lo parent 1:20 bfifo limit %d", queue)) &&
         sh(base::Sprintf("tc filter add dev lo parent 1: protocol ip u32 match ip %s %d 0xffff flowid 1:20",
                          way == "client" ? "dport" : "sport", port));
}

// The shaped queue as tc tells it: its backlog in bytes, and the packets it has dropped.
struct queueLook {
  size_t backlog = 0;
  uint64_t dropped = 0;
};
std::optional<queueLook> lookQueue(const std::string& way) {
  FILE* p = popen("tc -s qdisc show dev lo", "r");
  if (p == nullptr) return std::nullopt;
  std::string out;
  char buf[4096];
  for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
  pclose(p);
  const size_t at = out.find(way == "both" ? "qdisc tbf" : "qdisc bfifo");
  if (at == std::string::npos) return std::nullopt;
  const size_t d = out.find("dropped ", at), b = out.find("backlog ", at);
  if (d == std::string::npos || b == std::string::npos) return std::nullopt;
  queueLook q;
  q.dropped = std::strtoull(out.c_str() + d + 8, nullptr, 10);
  char* unit = nullptr;
  const double n = std::strtod(out.c_str() + b + 8, &unit);
  q.backlog = size_t(n * (*unit == 'K' ? 1024 : *unit == 'M' ? 1 << 20 : 1));
  return q;
}

// The real game as the client: its log, and whether it still runs.
struct game {
  pid_t pid = -1;
  std::string log;

  bool start(const std::string& vexal, int port, const std::string& home) {
    log = home + "/vexal.log";
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
      setpgid(0, 0);
      const int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(fd, 1);
      dup2(fd, 2);
      setenv("SDL_AUDIODRIVER", "dummy", 1);
      setenv("MESA_SHADER_CACHE_DIR", (home + "/mesa").c_str(), 1);
      // Over a delay line the game plays from the client's namespace.
      if (!clientNetns.empty()) {
        const int ns = ::open(("/run/netns/" + clientNetns).c_str(), O_RDONLY | O_CLOEXEC);
        if (ns < 0 || setns(ns, CLONE_NEWNET) != 0) _exit(126);
      }
      const std::string addr = hostAddress + ":" + std::to_string(port);
      execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 1280x720x24 -noreset", vexal.c_str(), "-connect",
             addr.c_str(), "-name", "game", static_cast<char*>(nullptr));
      _exit(127);
    }
    return true;
  }
  // Still running: it has not given up on the host.
  bool running() { return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0; }
  void stop() {
    if (pid <= 0) return;
    if (waitpid(pid, nullptr, WNOHANG) == 0) {
      kill(-pid, SIGTERM);
      (void)waitpid(pid, nullptr, 0);
    }
    pid = -1;
  }
  std::string text() const {
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

double median(std::vector<double> a) {
  if (a.empty()) return 0;
  std::sort(a.begin(), a.end());
  return a[a.size() / 2];
}

// The LAN host with its bots, and the port it listens on; nothing (why printed) when it cannot
// start.
std::optional<app::Started> startHost(int& port) {
  auto st = benchhost::StartLanHost(0, mapPath);
  if (!st.ok()) {
    std::fprintf(stderr, "host: %s\n", st.error().Text().c_str());
    return std::nullopt;
  }
  app::Started host = std::move(*st);
  host.arena->SetBotCount(bots);
  const std::string addr = host.hostAddr();
  port = std::stoi(addr.substr(addr.rfind(':') + 1));
  return host;
}

// Sets the congestion control of every listening TCP socket of this process (the host's), which
// the connections it accepts take: a namespace other than the first may not make a restricted
// one (cubic, where the machine's default is another) its default, but a root process may set it
// on a socket. False when none was set.
bool listenWith(const std::string& cc) {
  bool any = false;
  for (int fd = 0; fd < 1024; fd++) {
    int listening = 0;
    socklen_t len = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &len) != 0 || !listening) continue;
    any |= setsockopt(fd, IPPROTO_TCP, TCP_CONGESTION, cc.data(), socklen_t(cc.size())) == 0;
  }
  return any;
}

std::string congestion;  // -cc: the host's congestion control

int runShaped(const std::string& way, double kib, double secs, const std::string& vexal, const std::string& home) {
  if (way == "delay" ? clientNetns.empty() : unshare(CLONE_NEWNET) != 0) {
    std::perror(way == "delay" ? "-shape delay wants -via NETNS:ADDR" : "unshare -n (root only)");
    return 1;
  }
  shaped = true;
  thinUplink = way == "both" || way == "client";  // the uplink is shaped
  const double rate = kib * 1024;
  int port = 0;
  std::optional<app::Started> started = startHost(port);
  if (!started) return 1;
  app::Started& host = *started;
  if (!congestion.empty() && !listenWith(congestion)) {
    std::fprintf(stderr, "-cc %s: not set\n", congestion.c_str());
    return 1;
  }
  // What a guest's join takes on the wire, measured unshaped: its answer, and what follows it by
  // the time the answer is read.
  std::optional<uint64_t> answer;
  std::optional<double> firstByte, answered;  // unshaped, after the dial
  if (!mapPath.empty() && sh("ip link set lo up")) {
    const auto dialled = Clock::now();
    auto conn = transport::Dial("127.0.0.1:" + std::to_string(port));
    auto guest = conn.ok() ? client::New(std::move(*conn), "measure") : base::Result<std::unique_ptr<client::Client>>(base::Error("dial"));
    for (auto until = Clock::now() + std::chrono::seconds(120); guest.ok() && !(*guest)->Ready() && Clock::now() < until;) {
      host.pump(1.0 / 120);
      host.client->Poll();
      (*guest)->Poll();
      if (!firstByte && (*guest)->Arrival().Bytes > 0) firstByte = std::chrono::duration<double>(Clock::now() - dialled).count();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (guest.ok() && (*guest)->Ready()) {
      answer = (*guest)->Arrival().Bytes;
      answered = std::chrono::duration<double>(Clock::now() - dialled).count();
    }
  }
  if (way != "delay" && !shapeLink(way, rate, port)) return 1;
  uint64_t made = 0;
  auto next = Clock::now();
  double longestTick = 0, longestAt = 0;  // the host's longest pump, and when
  // The host's pump and its own player; each new snapshot's time noted as it is made.
  auto tick = [&] {
    next += std::chrono::microseconds(8333);
    std::this_thread::sleep_until(next);
    const auto began = Clock::now();
    host.pump(1.0 / 120);
    if (const double took = std::chrono::duration<double>(Clock::now() - began).count(); took > longestTick) {
      longestTick = took;
      longestAt = since(began);
    }
    host.client->Poll();
    if (host.arena->scratch.Tick != made) {
      made = host.arena->scratch.Tick;
      ref.got(made, Clock::now());
    }
    if (next < Clock::now() - std::chrono::milliseconds(100)) next = Clock::now();
  };
  for (auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;) tick();  // the bots are in
  t0 = Clock::now();
  reader r;
  r.name = "full";
  game g;
  if (vexal.empty()) {
    r.th = std::thread([&r, port] { r.run(port); });
  } else if (!g.start(vexal, port, home)) {
    std::perror("fork");
    return 1;
  }
  // The client's session as the host sees it: how late the host thinks it is shown (the game's
  // own age is not seen from here), and when it left.
  std::vector<std::vector<double>> hostSeen;
  // On a thin uplink, by second: the inputs the host took, and how old the newest it had was (the
  // reader's: the game's making is not seen from here).
  std::vector<int> inputsTaken;
  std::vector<std::vector<double>> inputAge;
  uint32_t lastSeq = 0;
  // The shaped queue, every 100 ms, as the time it takes to drain, by second; and its drops.
  std::vector<std::vector<double>> queued;
  uint64_t dropped = 0;
  std::mutex queueMu;
  std::atomic<bool> looking{true};
  std::thread looker([&] {
    while (looking) {
      if (std::optional<queueLook> q = lookQueue(way)) {
        std::lock_guard<std::mutex> lock(queueMu);
        const size_t sec = size_t(std::max(0.0, since(Clock::now())));
        if (queued.size() <= sec) queued.resize(sec + 1);
        queued[sec].push_back(double(q->backlog) / rate);
        dropped = q->dropped;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  std::optional<double> joined, gone, playing;
  const std::string pilot = vexal.empty() ? "full" : "game";
  const auto end = t0 + std::chrono::duration<double>(secs);
  while (Clock::now() < end) {
    tick();
    bool there = false;
    for (const auto& s : host.arena->sessions) {
      const sim::Ship* ship = s.shipID ? host.arena->world.FindShip(s.shipID) : nullptr;
      if (ship == nullptr || ship->Pilot != pilot) continue;
      there = true;
      const size_t sec = size_t(since(Clock::now()));
      if (hostSeen.size() <= sec) hostSeen.resize(sec + 1);
      hostSeen[sec].push_back(std::chrono::duration<double>(s.conn->ShownBehind()).count());
      if (!thinUplink || s.lastSeq == 0) continue;
      const auto t = Clock::now();
      if (s.lastSeq != lastSeq) {
        addAt(inputsTaken, sec, 1);
        lastSeq = s.lastSeq;
      }
      if (vexal.empty()) {
        std::lock_guard<std::mutex> lock(r.mu);
        if (s.lastSeq <= r.madeAt.size()) {
          if (inputAge.size() <= sec) inputAge.resize(sec + 1);
          inputAge[sec].push_back(std::chrono::duration<double>(t - r.madeAt[s.lastSeq - 1]).count());
        }
      }
    }
    if (there && !joined) joined = since(Clock::now());
    for (const auto& s : host.arena->sessions) {
      const sim::Ship* ship = s.shipID ? host.arena->world.FindShip(s.shipID) : nullptr;
      if (!playing && ship != nullptr && ship->Pilot == pilot && s.lastSeq > 0) playing = since(Clock::now());
    }
    if (!there && joined && !gone) gone = since(Clock::now());
  }
  const bool gameRan = vexal.empty() || g.running();
  looking = false;
  looker.join();
  stop = true;
  if (r.th.joinable()) r.th.join();
  if (r.fd >= 0) close(r.fd);
  g.stop();

  std::printf("%s, %.0f KiB/s, %d bots, %s\n",
              way == "both"    ? "shaped both ways"
              : way == "host"  ? "shaped on the host's port"
              : way == "delay" ? "over a delay line"
                               : "shaped on the client's port",
              kib, bots, vexal.empty() ? "full-speed reader" : "vexal -connect");
  if (vexal.empty()) {
    std::printf("second  snapshots  KB/s  link-carries  share   age max  median | host sees median%s | queue max  median\n",
                thinUplink ? " | inputs  age max  median" : "");
  } else {
    std::printf("second  host sees: shown-behind max  median%s | queue max  median\n",
                thinUplink ? " | inputs  age max  median" : "");
  }
  // The host's inputs of a second, on a thin uplink.
  auto inputLine = [&](size_t sec) {
    if (!thinUplink) return std::string();
    const int n = sec < inputsTaken.size() ? inputsTaken[sec] : 0;
    const bool any = sec < inputAge.size() && !inputAge[sec].empty();
    return base::Sprintf(" | %6d  %5.2f s %5.2f s", n,
                         any ? *std::max_element(inputAge[sec].begin(), inputAge[sec].end()) : 0.0,
                         any ? median(inputAge[sec]) : 0.0);
  };
  double worstQueue = 0;
  auto queueLine = [&](size_t sec) {
    const bool any = sec < queued.size() && !queued[sec].empty();
    const double mx = any ? *std::max_element(queued[sec].begin(), queued[sec].end()) : 0.0;
    if (sec >= kJoinSeconds) worstQueue = std::max(worstQueue, mx);
    return base::Sprintf(" | %7.2f s %5.2f s", mx, any ? median(queued[sec]) : 0.0);
  };
  double worstAge = 0, worstShare = 1e9;
  int overAge = 0;
  for (size_t sec = 1; sec + 1 < size_t(secs); sec++) {  // the first second holds the join
    const double hs = sec < hostSeen.size() ? median(hostSeen[sec]) : 0;
    const double hmx = sec < hostSeen.size() && !hostSeen[sec].empty()
                           ? *std::max_element(hostSeen[sec].begin(), hostSeen[sec].end())
                           : 0;
    if (!vexal.empty()) {
      if (sec < hostSeen.size() && !hostSeen[sec].empty()) {
        std::printf("%6zu  %27.2f s %5.2f s%s%s\n", sec, hmx, hs, inputLine(sec).c_str(), queueLine(sec).c_str());
      }
      if (sec >= kJoinSeconds) worstAge = std::max(worstAge, hmx);
      continue;
    }
    std::lock_guard<std::mutex> lock(r.mu);
    const int n = sec < r.snaps.size() ? r.snaps[sec] : 0;
    if (n == 0 && (sec >= r.ages.size() || r.ages[sec].empty())) continue;
    const size_t bytes = sec < r.snapBytes.size() ? r.snapBytes[sec] : 0;
    const size_t own = way == "both" && sec < r.sent.size() ? r.sent[sec] : 0;
    const double mean = n > 0 ? double(bytes) / n : 1;
    // What the link carries of snapshots this second, and at most what the host makes.
    const double carries = way == "client" ? 60.0 : std::min(60.0, std::max(0.0, rate - double(own)) / mean);
    const double share = n / carries;
    double mx = 0, med = 0;
    if (sec < r.ages.size() && !r.ages[sec].empty()) {
      mx = *std::max_element(r.ages[sec].begin(), r.ages[sec].end());
      med = median(r.ages[sec]);
    }
    // The join answer (tens of KB) takes the first second or two of a slow link.
    if (sec >= kJoinSeconds) {
      worstAge = std::max(worstAge, mx);
      overAge += mx >= 0.3 ? 1 : 0;
      if (!r.closedAt || double(sec + 1) < *r.closedAt) worstShare = std::min(worstShare, share);
    }
    std::printf("%6zu  %9d  %4zu  %12.1f  %4.0f %%  %5.2f s %5.2f s | %5.2f s%s%s\n", sec, n, bytes / 1000, carries,
                100 * share, mx, med, hs, inputLine(sec).c_str(), queueLine(sec).c_str());
  }
  if (vexal.empty()) {
    std::printf("reader, from second %d: largest age %.2f s, %d seconds with an age of 0.3 s or more, fewest snapshots %.0f %% of what the link carries\n",
                int(kJoinSeconds), worstAge, overAge, worstShare > 1e8 ? 0.0 : 100 * worstShare);
    std::printf("reader: %s\n", r.closedAt ? (std::string("closed at ") + std::to_string(*r.closedAt).substr(0, 5) + " s" +
                                               (r.reason.empty() ? std::string(" without words")
                                                                 : " (told at " + std::to_string(*r.rejectAt).substr(0, 5) +
                                                                       " s: \"" + r.reason + "\")"))
                                                  .c_str()
                                            : "kept");
    std::printf("        read %s\n", r.kinds.c_str());
  } else {
    std::string text = g.text();
    std::string said;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
      if (line.find("lost") != std::string::npos || line.find("refused") != std::string::npos ||
          line.find("reset") != std::string::npos) {
        said += (said.empty() ? "" : " / ") + line;
      }
    }
    std::printf("game, from second %d: the host saw it shown at most %.2f s late\n", int(kJoinSeconds), worstAge);
    std::printf("game: %s%s\n", gameRan && !gone ? "kept, still running" : "let go",
                said.empty() ? "" : (": " + said).c_str());
  }
  if (thinUplink) {
    int fewest = 1 << 30;
    double oldest = 0, medians = 0;
    for (size_t sec = kJoinSeconds; sec + 1 < size_t(secs) && (!gone || double(sec + 1) < *gone); sec++) {
      fewest = std::min(fewest, sec < inputsTaken.size() ? inputsTaken[sec] : 0);
      if (sec < inputAge.size() && !inputAge[sec].empty()) {
        oldest = std::max(oldest, *std::max_element(inputAge[sec].begin(), inputAge[sec].end()));
        medians = std::max(medians, median(inputAge[sec]));
      }
    }
    std::printf("host, from second %d: inputs taken at least %d a second", int(kJoinSeconds), fewest == 1 << 30 ? 0 : fewest);
    if (vexal.empty()) std::printf(", the newest at most %.2f s old (largest median of a second %.2f s)", oldest, medians);
    std::printf("\n");
  }
  std::printf("link, from second %d: the shaped queue held at most %.2f s; %llu packets dropped in all\n",
              int(kJoinSeconds), worstQueue, static_cast<unsigned long long>(dropped));
  if (!mapPath.empty()) {
    const double mb = answer ? double(*answer) / 1e6 : 0;
    std::printf("join unshaped: first byte %.1f s after the dial, answer read %.1f s after\n", firstByte.value_or(-1),
                answered.value_or(-1));
    std::printf("join: answer %.2f MB on the wire, %.1f s of the link; %s\n", mb, mb * 1e6 / rate,
                playing ? ("the game joined and plays at " + std::to_string(*playing).substr(0, 5) + " s").c_str()
                        : "the game never played");
  }
  std::printf("host: longest pump %.3f s, at %.1f s\n", longestTick, longestAt);
  std::printf("host: session joined at %s s, %s\n", joined ? std::to_string(*joined).substr(0, 4).c_str() : "never",
              gone ? ("gone at " + std::to_string(*gone).substr(0, 5) + " s").c_str() : "kept");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> opt;
  std::vector<std::string> pos;
  for (int i = 1; i < argc; i++) {
    const std::string a = argv[i];
    if (a.size() > 1 && a[0] == '-' && !std::isdigit(static_cast<unsigned char>(a[1])) && i + 1 < argc) {
      opt[a.substr(1)] = argv[++i];
    } else {
      pos.push_back(a);
    }
  }
  if (opt.count("bots")) bots = std::atoi(opt["bots"].c_str());
  if (opt.count("via")) {
    clientNetns = opt["via"].substr(0, opt["via"].find(':'));
    hostAddress = opt["via"].substr(opt["via"].find(':') + 1);
  }
  if (opt.count("map")) mapPath = opt["map"];
  if (opt.count("cc")) congestion = opt["cc"];
  if (opt.count("shape")) {
    char tmpl[] = "/tmp/vexal-slow-link-XXXXXX";
    const std::string home = mkdtemp(tmpl);
    setenv("XDG_CONFIG_HOME", home.c_str(), 1);
    setenv("HOME", home.c_str(), 1);
    const int rc = runShaped(opt["shape"], std::atof(opt["rate"].c_str()),
                             opt.count("seconds") ? std::atof(opt["seconds"].c_str()) : 60, opt["vexal"], home);
    std::filesystem::remove_all(home);
    return rc;
  }
  const double secs = !pos.empty() ? std::atof(pos[0].c_str()) : 40;
  std::vector<double> rates;
  for (size_t i = 1; i < pos.size(); i++) rates.push_back(std::atof(pos[i].c_str()));
  if (rates.empty()) rates = {16, 32, 64};
  char tmpl[] = "/tmp/vexal-slow-link-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  {
    int port = 0;
    std::optional<app::Started> started = startHost(port);
    if (!started) return 1;
    app::Started& host = *started;
    auto tick = [&] {
      host.pump(1.0 / 120);
      host.client->Poll();
    };
    auto next = Clock::now();
    auto play = [&](double d) {
      const auto end = Clock::now() + std::chrono::duration<double>(d);
      while (Clock::now() < end) {
        next += std::chrono::microseconds(8333);
        std::this_thread::sleep_until(next);
        tick();
        if (next < Clock::now() - std::chrono::milliseconds(100)) next = Clock::now();
      }
    };
    play(2);  // the bots are in
    t0 = Clock::now();
    std::vector<std::unique_ptr<reader>> rs;
    auto add = [&](std::string name, double rate, bool stalls) {
      auto r = std::make_unique<reader>();
      r->name = std::move(name);
      r->rate = rate;
      r->stalls = stalls;
      rs.push_back(std::move(r));
    };
    add("full", 0, false);
    for (double k : rates) add("slow" + std::to_string(int(k)), k * 1024, false);
    add("stalled", 0, true);
    for (auto& r : rs) r->th = std::thread([&r, port] { r->run(port); });
    // When the host let go of the stalled client: its session gone.
    std::optional<double> stalledGone;
    auto look = [&] {
      bool there = false;
      for (const auto& s : host.arena->sessions) {
        const sim::Ship* ship = s.shipID ? host.arena->world.FindShip(s.shipID) : nullptr;
        there |= ship != nullptr && ship->Pilot == "stalled";
      }
      if (!there && since(Clock::now()) > kStallAfter && !stalledGone) stalledGone = since(Clock::now());
    };
    const auto end = t0 + std::chrono::duration<double>(secs);
    while (Clock::now() < end) {
      next += std::chrono::microseconds(8333);
      std::this_thread::sleep_until(next);
      tick();
      look();
      if (next < Clock::now() - std::chrono::milliseconds(100)) next = Clock::now();
    }
    stop = true;
    for (auto& r : rs) r->th.join();
    for (auto& r : rs) close(r->fd);

    std::printf("second  full-speed snapshots");
    for (double k : rates) std::printf("  | %2.0f KiB/s age max  median", k);
    std::printf("\n");
    int fewest = 1 << 30;
    std::vector<double> worst(rates.size(), 0);
    std::vector<int> over(rates.size(), 0);
    for (size_t s = 0; s + 1 < size_t(secs); s++) {
      const int n = s < ref.perSecond.size() ? ref.perSecond[s] : 0;
      if (s >= 1) fewest = std::min(fewest, n);  // the first second holds the join
      std::printf("%6zu  %20d", s, n);
      for (size_t i = 0; i < rates.size(); i++) {
        reader& r = *rs[1 + i];
        std::lock_guard<std::mutex> lock(r.mu);
        if (s >= r.ages.size() || r.ages[s].empty()) {
          std::printf("  | %26s", r.closedAt && *r.closedAt <= double(s) ? "closed" : "-");
          continue;
        }
        std::vector<double> a = r.ages[s];
        std::sort(a.begin(), a.end());
        const double mx = a.back(), med = a[a.size() / 2];
        worst[i] = std::max(worst[i], mx);
        over[i] += mx >= 0.5 ? 1 : 0;
        std::printf("  | %17.2f s %5.2f s", mx, med);
      }
      std::printf("\n");
    }
    std::printf("full-speed: fewest snapshots in a second (after the first) %d\n", fewest);
    for (size_t i = 0; i < rates.size(); i++) {
      reader& r = *rs[1 + i];
      std::printf("%2.0f KiB/s: first snapshot at %s s, largest age %.2f s, %d seconds with an age of 0.5 s or more, %s\n",
                  rates[i], r.firstSnap ? std::to_string(*r.firstSnap).substr(0, 4).c_str() : "never", worst[i],
                  over[i],
                  r.closedAt ? (std::string("closed at ") + std::to_string(*r.closedAt).substr(0, 5) + " s" +
                                (r.reason.empty() ? std::string(" without a reason")
                                                  : " (told at " + std::to_string(*r.rejectAt).substr(0, 5) + " s: \"" + r.reason + "\")"))
                                   .c_str()
                             : "kept");
      std::printf("          read %s\n", r.kinds.c_str());
    }
    std::printf("stalled (stopped reading at %.0f s): %s\n", kStallAfter,
                stalledGone ? ("let go " + std::to_string(*stalledGone - kStallAfter).substr(0, 4) + " s after").c_str()
                            : "kept");
  }
  std::filesystem::remove_all(home);
  return 0;
}
