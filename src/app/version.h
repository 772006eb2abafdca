// The build line printed by -version.
#pragma once

#include <string>
#include <string_view>

namespace app {

// The version, then " (commit, date)" when the build is stamped: the version alone without a
// commit, and no date part without a date.
std::string VersionText(std::string_view version, std::string_view commit, std::string_view date);

// "Vexal " and this build's version text.
std::string BuildLine();

}  // namespace app
