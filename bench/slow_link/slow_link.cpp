// Clients on slow links beside 16 bots: a real LAN host (as the game starts it, ticked 120 times a
// second on this thread) with a full-speed TCP client, clients whose reading is held to a steady
// rate (a socket reader taking a share of its rate every 10 ms, with a small receive buffer, so
// that what it cannot take waits on the host's side as behind a slow link), and one that stops
// reading after a few seconds. Every client decodes what it reads. The age of what a client is
// shown is how long ago the full-speed client got the snapshot it shows now, sampled every 10 ms.
// Prints a line a second (full-speed snapshots; each slow client's largest and median age) and,
// for each client, when and why it was closed. Flags: [seconds, default 40] [rates in KiB/s,
// default 16 32 64].
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/inprocess.h"
#include "base/format.h"
#include "common/lan_host.h"
#include "protocol/messages.h"
#include "server/arena.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kBots = 16;
// The slow readers' sockets: a small receive buffer (the kernel doubles it), so what they cannot
// take waits on the host's side, as behind a slow link, not in their own buffers; and segments
// of a real link's size, so their window opens as a real one does (with loopback's 64 KiB
// segments a window this small waits for the sender's probes, a fifth of a second each).
constexpr int kRcvBuf = 4096;
constexpr int kSegment = 1460;
constexpr auto kReadEvery = std::chrono::milliseconds(10);
constexpr auto kInputEvery = std::chrono::microseconds(16667);
constexpr double kStallAfter = 5;  // seconds of full-speed reading before the stalled one stops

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

int dial(int port, int rcvbuf) {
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
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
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
      if (m.ok() && m->Kind == protocol::ServerSnapshot && m->Snapshot) onSnap(m->Snapshot->Tick);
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
} ref;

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

  void run(int port) {
    fd = dial(port, rate > 0 ? kRcvBuf : 0);
    if (fd < 0) return;
    sendAll(fd, joinFrame(name));
    framer f;
    Bytes buf(1 << 16);
    uint64_t shown = 0;
    uint32_t seq = 1;
    auto nextRead = Clock::now(), nextInput = Clock::now();
    while (!stop) {
      const auto now = Clock::now();
      if (now >= nextInput) {
        sendAll(fd, inputFrame(seq++));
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
                 [&](uint64_t tick) {
                   shown = tick;
                   if (rate == 0 && !stalls) ref.got(tick, at);
                   std::lock_guard<std::mutex> lock(mu);
                   if (!firstSnap) firstSnap = since(at);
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
      if (rate > 0 && shown > 0) {
        if (auto got = ref.when(shown)) {
          const auto t = Clock::now();
          std::lock_guard<std::mutex> lock(mu);
          const size_t s = size_t(since(t));
          if (ages.size() <= s) ages.resize(s + 1);
          ages[s].push_back(std::chrono::duration<double>(t - *got).count());
        }
      }
      if (rate > 0) {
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

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  const double secs = argc > 1 ? std::atof(argv[1]) : 40;
  std::vector<double> rates;
  for (int i = 2; i < argc; i++) rates.push_back(std::atof(argv[i]));
  if (rates.empty()) rates = {16, 32, 64};
  char tmpl[] = "/tmp/vexal-slow-link-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  {
    auto st = benchhost::StartLanHost();
    if (!st.ok()) {
      std::fprintf(stderr, "host: %s\n", st.error().Text().c_str());
      return 1;
    }
    app::Started host = std::move(*st);
    host.arena->SetBotCount(kBots);
    const std::string addr = host.hostAddr();
    const int port = std::stoi(addr.substr(addr.rfind(':') + 1));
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
