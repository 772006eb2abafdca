// The build's version, commit and date strings.
#pragma once

#include <string>
#include <string_view>

namespace buildinfo {

extern const char* const Version;
extern const char* const Commit;
extern const char* const Date;

// The version, then " (commit, date)" when the build is stamped: the version alone without a
// commit, and no date part without a date.
std::string Text(std::string_view version, std::string_view commit, std::string_view date);

// This build's version text.
std::string String();

}  // namespace buildinfo
