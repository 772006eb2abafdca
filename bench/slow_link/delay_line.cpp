// A delay line between two network namespaces (root only; this kernel has no netem): one TUN
// device in each, and every packet read from one written to the other after its time. Each
// direction serves its packets in order at a rate (a queue of at most 400 ms before it, as a
// router's, past which a packet is dropped, or as long as the phase says), then holds each for
// half the round trip and an
// extra delay drawn for it (0 to the jitter), never letting one overtake another, as a real
// link's queue does not.
//
//   delay_line NETNS_A DEV_A NETNS_B DEV_B PHASE...
//
// A phase is SECONDS:RTT_MS:JITTER_MS:KBIT[:QUEUE_MS] (KBIT 0 for no limit, QUEUE_MS 400 when
// not given); the last one lasts. The phases'
// clock starts with the first packet (the client's connection), and each phase's start is printed
// as "phase N at S s". The devices are made here, in the namespaces named (ip netns); the caller
// gives them their addresses. Ends on SIGTERM or SIGINT.
#include <fcntl.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct phase {
  double seconds, rtt, jitter, kbit;  // s, ms, ms, kbit/s
  double queue = 400;                 // ms
};

// Opens a TUN device called name inside the network namespace ns; -1 (why printed) when it cannot.
int openTun(const std::string& ns, const std::string& name) {
  const std::string path = "/run/netns/" + ns;
  const int nsfd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (nsfd < 0 || setns(nsfd, CLONE_NEWNET) != 0) {
    std::perror(path.c_str());
    return -1;
  }
  ::close(nsfd);
  const int fd = ::open("/dev/net/tun", O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    std::perror("/dev/net/tun");
    return -1;
  }
  ifreq ifr{};
  ifr.ifr_flags = IFF_TUN | IFF_NO_PI;
  std::strncpy(ifr.ifr_name, name.c_str(), IFNAMSIZ - 1);
  if (ioctl(fd, TUNSETIFF, &ifr) != 0) {
    std::perror("TUNSETIFF");
    return -1;
  }
  return fd;
}

// One direction: packets waiting for their time, in order.
struct way {
  int in = -1, out = -1;
  struct packet {
    Clock::time_point due;
    std::vector<char> bytes;
  };
  std::deque<packet> held;
  Clock::time_point served{}, last{};  // when its queue is empty; the latest due time given
  uint64_t dropped = 0;
};

volatile sig_atomic_t stopping = 0;

uint64_t rng = 0x9e3779b97f4a7c15u;
double uniform() {  // [0, 1)
  rng ^= rng << 13;
  rng ^= rng >> 7;
  rng ^= rng << 17;
  return double(rng >> 11) / double(uint64_t(1) << 53);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s NETNS_A DEV_A NETNS_B DEV_B SECONDS:RTT_MS:JITTER_MS:KBIT[:QUEUE_MS]...\n", argv[0]);
    return 2;
  }
  std::vector<phase> phases;
  for (int i = 5; i < argc; i++) {
    phase p{};
    const int n = std::sscanf(argv[i], "%lf:%lf:%lf:%lf:%lf", &p.seconds, &p.rtt, &p.jitter, &p.kbit, &p.queue);
    if (n != 4 && n != 5) {
      std::fprintf(stderr, "bad phase %s\n", argv[i]);
      return 2;
    }
    phases.push_back(p);
  }
  const int a = openTun(argv[1], argv[2]), b = openTun(argv[3], argv[4]);
  if (a < 0 || b < 0) return 1;
  std::signal(SIGTERM, [](int) { stopping = 1; });
  std::signal(SIGINT, [](int) { stopping = 1; });
  way ways[2];
  ways[0].in = a;
  ways[0].out = b;
  ways[1].in = b;
  ways[1].out = a;
  std::optional<Clock::time_point> start;
  size_t current = 0;
  std::vector<char> buf(65536);
  std::printf("delay line %s:%s <-> %s:%s ready\n", argv[1], argv[2], argv[3], argv[4]);
  std::fflush(stdout);
  while (!stopping) {
    const Clock::time_point now = Clock::now();
    if (start) {
      double t = std::chrono::duration<double>(now - *start).count();
      size_t k = 0;
      for (; k + 1 < phases.size() && t >= phases[k].seconds; k++) t -= phases[k].seconds;
      if (k != current) {
        current = k;
        std::printf("phase %zu at %.1f s\n", k, std::chrono::duration<double>(now - *start).count());
        std::fflush(stdout);
      }
    }
    const phase& p = phases[current];
    // Due packets out, each way in order.
    Clock::time_point next = now + std::chrono::milliseconds(50);
    for (way& w : ways) {
      while (!w.held.empty() && w.held.front().due <= now) {
        (void)::write(w.out, w.held.front().bytes.data(), w.held.front().bytes.size());
        w.held.pop_front();
      }
      if (!w.held.empty()) next = std::min(next, w.held.front().due);
    }
    // New packets in: each served at the rate after those before it, then held.
    for (way& w : ways) {
      for (;;) {
        const ssize_t n = ::read(w.in, buf.data(), buf.size());
        if (n <= 0) break;
        if (!start) start = now;
        Clock::time_point leaves = now;
        if (p.kbit > 0) {
          leaves = std::max(now, w.served) +
                   std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(double(n) * 8 / (p.kbit * 1000)));
          if (leaves - now > std::chrono::duration<double, std::milli>(p.queue)) {
            w.dropped++;
            continue;
          }
          w.served = leaves;
        }
        const double ms = p.rtt / 2 + p.jitter * uniform();
        Clock::time_point due = leaves + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms));
        due = std::max(due, w.last);
        w.last = due;
        w.held.push_back({due, std::vector<char>(buf.begin(), buf.begin() + n)});
        next = std::min(next, w.held.front().due);
      }
    }
    pollfd pf[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
    const auto wait = std::max(Clock::duration(0), next - Clock::now());
    const timespec ts{time_t(std::chrono::duration_cast<std::chrono::seconds>(wait).count()),
                      long(std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count() % 1000000000)};
    (void)ppoll(pf, 2, &ts, nullptr);
  }
  std::printf("dropped at the rate: %llu host to client, %llu client to host\n", (unsigned long long)ways[0].dropped,
              (unsigned long long)ways[1].dropped);
  return 0;
}
