/*
 * Reads the kernel's TCP_INFO record for a socket and reports its minimum round trip.
 */
#include "transport/round_trip.h"

#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace transport {

std::chrono::microseconds ShortestRoundTrip(int fd) {
  // Zeroed so that a kernel filling in a shorter struct leaves the minimum at zero.
  tcp_info ti{};
  socklen_t len = sizeof ti;
  if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0) return std::chrono::microseconds(0);
  // All ones until the first measure.
  if (ti.tcpi_min_rtt == UINT32_MAX) return std::chrono::microseconds(0);
  return std::chrono::microseconds(ti.tcpi_min_rtt);
}

}  // namespace transport
