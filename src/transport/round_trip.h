// The kernel's own measure of a TCP socket's link, which the C library's copy of tcp_info lacks.
#pragma once

#include <chrono>

namespace transport {

// The shortest round trip the kernel has measured on the socket; zero while it has none, or
// where the socket cannot tell (not TCP).
std::chrono::microseconds ShortestRoundTrip(int fd);

}  // namespace transport
