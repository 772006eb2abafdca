// The standard logger: one line to standard error, prefixed with the local date and time
// ("2006/01/02 15:04:05 message"). Every package that tells the operator something uses it.
#pragma once

#include <string_view>

namespace base {

void LogLine(std::string_view text);

}  // namespace base
