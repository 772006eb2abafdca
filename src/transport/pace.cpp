#include "transport/pace.h"

// The kernel's own tcp_info, with the link's measures that the C library's copy lacks.
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

namespace transport {

bool pace::look(int fd, Clock::time_point now) {
  int held = 0;
  if (::ioctl(fd, TIOCOUTQ, &held) != 0 || held < 0) return false;
  inFlight_ = static_cast<size_t>(held);
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return false;
  minRtt_ = std::chrono::microseconds(ti.tcpi_min_rtt);
  // Each half of the window keeps its largest measure; the older half is forgotten as a new one
  // begins, so a measure counts for between one half and the whole window.
  if (now - half_ >= kRateWindow / 2) {
    rates_[0] = now - half_ >= kRateWindow ? 0 : rates_[1];
    rates_[1] = 0;
    half_ = now;
  }
  rates_[1] = std::max<uint64_t>(rates_[1], ti.tcpi_delivery_rate);
  if (ti.tcpi_bytes_acked != acked_ || inFlight_ == 0) {
    acked_ = ti.tcpi_bytes_acked;
    ackedAt_ = now;
  }
  at_ = now;
  return true;
}

uint64_t pace::rate() const { return std::max(rates_[0], rates_[1]); }

size_t pace::boundFor(uint64_t rate, std::chrono::microseconds minRtt) {
  const double secs = std::chrono::duration<double>(minRtt + kPaceQueueFor).count();
  return std::max(kMinInFlight, static_cast<size_t>(static_cast<double>(rate) * secs));
}

size_t pace::bound() const { return boundFor(rate(), minRtt_); }

pace::Clock::time_point pace::again() const {
  std::chrono::nanoseconds wait = kPaceLongest;
  const uint64_t r = rate();
  const size_t b = bound();
  if (r > 0) {
    const size_t surplus = inFlight_ > b ? inFlight_ - b : 0;
    wait = std::chrono::nanoseconds(static_cast<int64_t>(1e9 * static_cast<double>(surplus) / static_cast<double>(r)));
  }
  // A peer that takes nothing in (a stalled one) is looked at seldom: only its own reading
  // changes anything.
  if (at_ - ackedAt_ > kPaceLongest) wait = kPaceLongest;
  wait = std::clamp<std::chrono::nanoseconds>(wait, kPaceShortest, kPaceLongest);
  return at_ + wait;
}

}  // namespace transport
