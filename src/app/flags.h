// A small command-line flag parser with the platform's conventions: -name value, -name=value,
// a bare -name for booleans, and --name the same as -name. Parsing stops at "--".
#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <variant>

#include "base/result.h"

namespace app {

using FlagTarget = std::variant<std::string*, int*, int64_t*, bool*>;

struct Flag {
  std::string name;
  FlagTarget target;
  std::string def;  // the default, as text in the flag's own syntax
  std::string help;
  int64_t min = std::numeric_limits<int64_t>::min();  // smallest accepted value of a number flag
  bool* given = nullptr;  // when set: whether the command line gave the flag (false for its default)
};

// What parsing asked for: go on, or show the usage and stop (-h, -help).
enum class ParseOutcome { Run, Help };

// Sets every target to its default, then applies args (without the program name). Errors read
// like "flag provided but not defined: -foo".
base::Result<ParseOutcome> ParseFlags(std::span<const Flag> flags, std::span<const std::string> args);

// "Usage of <program>:" and every flag with its type, help text and default, sorted by name.
std::string Usage(const std::string& program, std::span<const Flag> flags);

}  // namespace app
