// The reasons a join is turned away with. Clients tell them apart by these texts: they are on the
// wire.
#pragma once

#include <string_view>

namespace server {

// A joined session flies the token already (another game window, or a game that froze or lost
// its link and has not been let go yet).
inline constexpr std::string_view kPilotFlyingReason = "this pilot is already flying here (another game window?)";

}  // namespace server
