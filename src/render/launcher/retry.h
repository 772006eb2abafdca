// A join the host turned away because it flies this pilot already. In a game it still hears from,
// another window of the player's, the player is told at once to close that game. A game that
// froze or lost its link stays joined until the host gives up on it (a dozen seconds of sends
// going nowhere), so then the launcher asks again by itself for a while before it says what to do.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace render {

// The connect page's words when the pilot flies in another game the host still hears from, once
// the host has kept the pilot past the time, and after Esc meanwhile: what to do, and that FORGET
// is not it.
inline constexpr const char* kFlyingElsewhereText =
    "Your pilot is flying in another game window on this host: close that game, then CONNECT again (FORGET would lose it).";
inline constexpr const char* kFlyingText =
    "Your pilot still flies on the host: close your other game, then CONNECT again (FORGET would lose it).";
inline constexpr const char* kFlyingCancelledText =
    "cancelled. Your pilot is still flying on the host: CONNECT again in a few seconds (FORGET would lose it).";

// What the launcher and the command line show while they ask again: a title and a line.
inline std::string flyingWaitTitle(const std::string& addr) { return "Your pilot is still flying on " + addr + " ..."; }
inline std::string flyingWaitLine(long secondsLeft) {
  return "A game that froze or lost its link is let go within 20 seconds. Trying again for " +
         std::to_string(secondsLeft) + " s.";
}

// ... while the host still saves the last game, which has just closed.
inline std::string closingWaitTitle() { return "The host is still saving your last game: trying again ..."; }
inline std::string closingWaitLine(long secondsLeft) {
  return "Your pilot joins once the host has saved it, in a moment. Trying again for " + std::to_string(secondsLeft) +
         " s.";
}

struct flyingRetry {
  using clock = std::chrono::steady_clock;
  // Past the host's own limit for a link that takes nothing, with room for a slow restart.
  static constexpr std::chrono::milliseconds kWindow{30000};
  static constexpr std::chrono::milliseconds kPause{1000};

  std::chrono::milliseconds window = kWindow;
  std::optional<clock::time_point> until;  // set while asking again
  bool closing = false;                    // the last refusal: the last game is still being saved
  clock::time_point next;                  // the next ask, while none is pending

  bool active() const { return until.has_value(); }
  // After a refusal at now: true when another ask is due at next, false once the time is up.
  bool again(clock::time_point now) {
    if (!until) until = now + window;
    if (now + kPause > *until) return false;
    next = now + kPause;
    return true;
  }
  // Whole seconds left, rounded up.
  long secondsLeft(clock::time_point now) const {
    if (!until || now >= *until) return 0;
    return static_cast<long>(std::chrono::ceil<std::chrono::seconds>(*until - now).count());
  }
};

}  // namespace render
