#include "transport/pace.h"

// The kernel's own tcp_info, with the measures that the C library's copy lacks.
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
  delivery_ = ti.tcpi_delivery_rate;
  // Each half of the window keeps its largest measure; the older half is forgotten as a new one
  // begins, so a measure counts for between one half and the whole window.
  if (now - half_ >= kRateWindow / 2) {
    rates_[0] = now - half_ >= kRateWindow ? 0 : rates_[1];
    rates_[1] = 0;
    half_ = now;
  }
  if (nMarks_ == 0 || now - marks_[nMarks_ - 1].at >= kRateSpan / kSpanSteps) {
    if (nMarks_ == kSpanSteps + 1) {
      std::copy(marks_ + 1, marks_ + nMarks_, marks_);
      nMarks_--;
    }
    marks_[nMarks_++] = {now, ti.tcpi_bytes_acked};
  }
  const ackedMark& first = marks_[0];
  const auto span = now - first.at;
  if (span >= kRateSpan / 2) {
    const double secs = std::chrono::duration<double>(span).count();
    rates_[1] = std::max(rates_[1], static_cast<uint64_t>(static_cast<double>(ti.tcpi_bytes_acked - first.acked) / secs));
  }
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
  // The rate measured is what this side sent, which a fast link carries with room to spare: a
  // burst past the bound (a crowd's chat lines, each a few KiB) drains as fast as the link
  // delivers, which the kernel measures as each acknowledgement comes, not at the usual pace.
  const uint64_t r = std::max(rate(), delivery_);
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
