// Joiners that take their join answer in a trickle, against a real LAN host (as the game starts
// it, ticked 120 times a second on this thread, over loopback): each dials with a small receive
// buffer and real segments, sends its join and never another message, and reads what comes at its
// pace, so that what it does not take waits on the host's side. Prints when the host closed each
// and, every second, the pilots the host counts.
//
//   trickle_join [-seconds S] [-max N] [-crowd K] [-honest T1,T2,...]
//
// Without -crowd: one joiner reading 3 bytes every 10 ms (300 B/s) and one reading 2,000 bytes
// every 4 s. With -crowd K: K joiners at 300 B/s at once, the host holding N pilots (its own
// included, 8 as the launcher's default), and an honest joiner (the game's client over TCP) at
// each time T (seconds after the crowd): whether and when it joined, or why it was refused.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "client/client.h"
#include "common/lan_host.h"
#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/tcp.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr int kRcvBuf = 4096;
constexpr int kSegment = 1460;

Bytes joinFrame(const std::string& name) {
  const Bytes body = *protocol::EncodeClient(
      {.Kind = protocol::ClientJoin, .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, ""})});
  const auto n = static_cast<uint32_t>(body.size());
  Bytes b = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  b.insert(b.end(), body.begin(), body.end());
  return b;
}

int dialSmall(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) return -1;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &kRcvBuf, sizeof kRcvBuf);
  setsockopt(fd, IPPROTO_TCP, TCP_MAXSEG, &kSegment, sizeof kSegment);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(uint16_t(port));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One trickling joiner: reads `chunk` bytes every `every`.
struct trickler {
  trickler(std::string n, size_t c, Clock::duration e) : name(std::move(n)), chunk(c), every(e) {}
  std::string name;
  size_t chunk;
  Clock::duration every;
  int fd = -1;
  Clock::time_point joinedAt, nextRead;
  std::optional<double> closedAfter;  // seconds after its join, as it read the close
  bool seated = false;                // the host held a pilot for it
  std::optional<double> goneAfter;    // when the host let that pilot go, after its join
  uint64_t read = 0;

  bool start(int port) {
    fd = dialSmall(port);
    if (fd < 0) return false;
    const Bytes j = joinFrame(name);
    if (send(fd, j.data(), j.size(), MSG_NOSIGNAL) != ssize_t(j.size())) return false;
    joinedAt = Clock::now();
    nextRead = joinedAt + every;
    return true;
  }
  void step(Clock::time_point now) {
    if (closedAfter || now < nextRead) return;
    nextRead += every;
    uint8_t buf[4096];
    const ssize_t k = recv(fd, buf, std::min(chunk, sizeof buf), MSG_DONTWAIT);
    if (k > 0) read += uint64_t(k);
    if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) {
      closedAfter = std::chrono::duration<double>(now - joinedAt).count();
    }
  }
};

std::vector<double> parseTimes(const std::string& s) {
  std::vector<double> out;
  std::stringstream ss(s);
  std::string part;
  while (std::getline(ss, part, ',')) out.push_back(std::atof(part.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  std::map<std::string, std::string> opt;
  for (int i = 1; i + 1 < argc; i += 2) opt[std::string(argv[i]).substr(1)] = argv[i + 1];
  const double secs = opt.count("seconds") ? std::atof(opt["seconds"].c_str()) : 70;
  const int crowd = opt.count("crowd") ? std::atoi(opt["crowd"].c_str()) : 0;
  const int64_t maxPlayers = opt.count("max") ? std::atoll(opt["max"].c_str()) : (crowd > 0 ? 8 : 0);
  const std::vector<double> honestAt = parseTimes(opt.count("honest") ? opt["honest"] : "");

  char tmpl[] = "/tmp/vexal-trickle-XXXXXX";
  const std::string home = mkdtemp(tmpl);
  setenv("XDG_CONFIG_HOME", home.c_str(), 1);
  setenv("HOME", home.c_str(), 1);
  {
    auto st = benchhost::StartLanHost(maxPlayers);
    if (!st.ok()) {
      std::fprintf(stderr, "host: %s\n", st.error().Text().c_str());
      return 1;
    }
    app::Started host = std::move(*st);
    const std::string addr = host.hostAddr();
    const int port = std::stoi(addr.substr(addr.rfind(':') + 1));
    // 120 ticks a second, as the play screen's pump; one that falls far behind starts afresh.
    Clock::time_point due = Clock::now();
    auto tick = [&] {
      due = std::max(due + std::chrono::microseconds(8333), Clock::now() - std::chrono::milliseconds(100));
      std::this_thread::sleep_until(due);
      host.pump(1.0 / 120);
      host.client->Poll();
    };
    for (auto end = Clock::now() + std::chrono::seconds(2); Clock::now() < end;) tick();

    std::vector<trickler> ts;
    if (crowd > 0) {
      for (int i = 0; i < crowd; i++) ts.push_back(trickler("t" + std::to_string(i), 3, std::chrono::milliseconds(10)));
    } else {
      ts.push_back(trickler("b300", 3, std::chrono::milliseconds(10)));
      ts.push_back(trickler("b2k4s", 2000, std::chrono::seconds(4)));
    }
    const auto t0 = Clock::now();
    for (auto& t : ts) {
      if (!t.start(port)) std::fprintf(stderr, "%s: could not join\n", t.name.c_str());
    }
    struct honest {
      double at;
      std::unique_ptr<client::Client> c;
      std::optional<double> joined, refused;
      std::string why;
    };
    std::vector<honest> hs;
    for (double at : honestAt) hs.push_back({at, nullptr, {}, {}, {}});
    size_t lastSecond = size_t(-1);
    while (Clock::now() - t0 < std::chrono::duration<double>(secs)) {
      tick();
      const auto now = Clock::now();
      const double t = std::chrono::duration<double>(now - t0).count();
      for (auto& tr : ts) tr.step(now);
      {
        std::map<std::string, bool> flying;
        for (const auto& s : host.arena->sessions) {
          const sim::Ship* ship = s.shipID ? host.arena->world.FindShip(s.shipID) : nullptr;
          if (ship != nullptr) flying[ship->Pilot] = true;
        }
        for (auto& tr : ts) {
          const bool there = flying.count(tr.name) > 0;
          if (there) tr.seated = true;
          if (tr.seated && !there && !tr.goneAfter) tr.goneAfter = std::chrono::duration<double>(now - tr.joinedAt).count();
        }
      }
      for (auto& h : hs) {
        if (!h.c && !h.joined && !h.refused && t >= h.at) {
          auto conn = transport::Dial("127.0.0.1:" + std::to_string(port));
          if (!conn.ok()) {
            h.refused = t;
            h.why = conn.error().Text();
            continue;
          }
          auto c = client::New(std::move(*conn), "honest" + std::to_string(int(h.at)));
          if (!c.ok()) {
            h.refused = t;
            h.why = c.error().Text();
            continue;
          }
          h.c = std::move(*c);
        }
        if (!h.c || h.joined || h.refused) continue;
        h.c->Poll();
        if (h.c->Ready()) {
          h.joined = t - h.at;
        } else if (!h.c->Rejected().empty() || !h.c->Lost().empty()) {
          h.refused = t - h.at;
          h.why = !h.c->Rejected().empty() ? h.c->Rejected() : h.c->Lost();
        }
      }
      if (size_t(t) != lastSecond) {
        lastSecond = size_t(t);
        int joined = 0, answering = 0;
        for (const auto& s : host.arena->sessions) {
          joined += s.joined ? 1 : 0;
          answering += s.answering ? 1 : 0;
        }
        size_t open = 0;
        for (const auto& tr : ts) open += tr.closedAfter ? 0 : 1;
        std::printf("%3zu s: %d pilots (%d taking their answer), %zu tricklers open\n", lastSecond, joined, answering,
                    open);
      }
      bool allDone = true;
      for (const auto& tr : ts) allDone &= tr.closedAfter.has_value() || (tr.seated && tr.goneAfter.has_value());
      for (const auto& h : hs) allDone &= h.joined.has_value() || h.refused.has_value();
      if (allDone && t > 1) break;
    }
    std::vector<double> gone;
    size_t seated = 0;
    auto secs3 = [](std::optional<double> v) { return v ? std::to_string(*v).substr(0, 5) + " s" : std::string("never"); };
    for (const auto& tr : ts) {
      if (crowd == 0) {
        std::printf("%s (%zu B every %.0f ms): pilot let go %s after its join; it read the close at %s, having read %llu B\n",
                    tr.name.c_str(), tr.chunk, std::chrono::duration<double, std::milli>(tr.every).count(),
                    secs3(tr.goneAfter).c_str(), secs3(tr.closedAfter).c_str(), (unsigned long long)tr.read);
      }
      seated += tr.seated ? 1 : 0;
      if (tr.goneAfter) gone.push_back(*tr.goneAfter);
    }
    if (crowd > 0) {
      std::sort(gone.begin(), gone.end());
      std::printf("crowd of %d: %zu held a pilot, %zu of those let go", crowd, seated, gone.size());
      if (!gone.empty()) std::printf(", first %.1f s, last %.1f s after their join", gone.front(), gone.back());
      std::printf("\n");
    }
    for (const auto& h : hs) {
      if (h.joined) {
        std::printf("honest joiner at %.0f s: joined %.2f s later\n", h.at, *h.joined);
      } else if (h.refused) {
        std::printf("honest joiner at %.0f s: refused %.2f s later: \"%s\"\n", h.at, *h.refused, h.why.c_str());
      } else {
        std::printf("honest joiner at %.0f s: neither joined nor refused\n", h.at);
      }
    }
    for (auto& tr : ts) close(tr.fd);
  }
  std::filesystem::remove_all(home);
  return 0;
}
