// Joins turned away: a full arena, and an account token that a joined session already flies.
#include "protocol/messages.h"
#include "server/account.h"
#include "server/arena.h"
#include "server/join_refusal.h"

namespace server {

std::optional<std::string_view> Arena::flyingReason(std::string_view token, Nanos now) const {
  // Without accounts, or with a token the host would replace, the join gets a pilot of its own.
  if (!accounts || !validToken(token)) return std::nullopt;
  for (const session& s : sessions) {
    // One still closing counts too: its ship is saved to the account when it goes.
    if (!s.joined || s.token != token) continue;
    if (s.closePending || s.conn->IsClosed()) return kPilotClosingReason;
    const bool heard = s.lastRecv && now - *s.lastRecv < silentAfter;
    return heard ? kPilotFlyingReason : kPilotSilentReason;
  }
  return std::nullopt;
}

void Arena::refuseJoin(session& s, std::string reason) {
  // Plain and short, so a TCP joiner's refusal costs it no writer thread.
  if (s.wire) {
    (void)sendReject(*s.conn, std::move(reason));
  } else {
    send(s, rejectMsg(std::move(reason)), true);
  }
  s.closePending = true;
  s.refused = true;
}

}  // namespace server
