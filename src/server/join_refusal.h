// The reasons a join is turned away with. Clients tell them apart by these texts: they are on the
// wire.
#pragma once

#include <cstdint>
#include <string_view>

namespace server {

// A joined session flies the token already, and the host still hears from it: another game
// window of the player's is open on the pilot.
inline constexpr std::string_view kPilotFlyingReason =
    "this pilot is flying here in another game window: close that game first";
// A joined session flies the token already, but the host has not heard from it for
// a while: a game that froze or lost its link, which the host lets go by itself.
inline constexpr std::string_view kPilotSilentReason =
    "this pilot is still flying here in a game that has gone silent: the host lets that game go by itself";
// A joined session flies the token already, but its connection has closed (its game ended, or was
// killed) and the host saves the pilot as it removes the session, in a tick or two: the player's
// game asks again by itself.
inline constexpr std::string_view kPilotClosingReason =
    "this pilot's last game here has just closed, and the host is still saving it: ask again in a moment";
// A game in flight sends its input 120 times a second, and one whose menu is open a keep-alive
// every 5 s: one silent for longer than that, with room for a slow link, has frozen or lost it.
inline constexpr int64_t kSilentAfter = 8'000'000'000;

}  // namespace server
