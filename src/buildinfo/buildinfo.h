// The build's version, commit and date strings.
#pragma once

#include <string>
#include <string_view>

namespace buildinfo {

extern const char* const Version;
extern const char* const Commit;
extern const char* const Date;

// Host names set when the project is configured (empty unless a build names them): the public
// game server, the host of the version manifest and the host of the downloads page.
extern const char* const ServerHost;
extern const char* const ManifestHost;
extern const char* const DownloadsHost;

// The version, then " (commit, date)" when the build is stamped: the version alone without a
// commit, and no date part without a date.
std::string Text(std::string_view version, std::string_view commit, std::string_view date);

// This build's version text.
std::string String();

}  // namespace buildinfo
