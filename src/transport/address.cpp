#include "transport/address.h"

#include <cstdint>

#include "base/format.h"

namespace transport {
namespace {

// The port's number, or -1 when it is not digits alone or passes 65535.
int64_t portNumber(std::string_view port) {
  if (port.empty()) return -1;
  int64_t v = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return -1;
    v = v * 10 + (c - '0');
    if (v > 65535) return -1;
  }
  return v;
}

}  // namespace

bool ValidPort(std::string_view port) { return portNumber(port) >= 1; }

base::Status CheckAddress(std::string_view address, bool anyPort) {
  const size_t colon = address.rfind(':');
  // "[::1]" holds colons but no port.
  if (colon == std::string_view::npos || address.find(']', colon) != std::string_view::npos) {
    return base::Errorf("missing port in %q: want host:port", address);
  }
  const std::string_view port = address.substr(colon + 1);
  if (portNumber(port) < (anyPort ? 0 : 1)) {
    return base::Errorf("bad port %q in %q: want %s-65535", port, address, anyPort ? "0" : "1");
  }
  return base::Ok();
}

}  // namespace transport
