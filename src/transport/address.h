// The addresses players type ("host:port", "[::1]:7000", ":7000" for every interface) are checked
// here before anything is dialled or listened on: the resolver would take "99999" as a port that
// wraps, and blame the host for a port of letters.
#pragma once

#include <string_view>

#include "base/result.h"

namespace transport {

// Whether port is decimal digits naming 1 to 65535; leading zeros are allowed ("07000").
bool ValidPort(std::string_view port);

// Checks the port after the address's last colon: `bad port "99999" in "127.0.0.1:99999": want
// 1-65535`, or `missing port in "localhost": want host:port`. With anyPort, port 0 (the system
// picks one, as tests listen) passes too.
base::Status CheckAddress(std::string_view address, bool anyPort = false);

}  // namespace transport
