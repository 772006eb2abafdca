#include "server/arena.h"

namespace server {

namespace {

// Kinds reserved to admin sessions.
bool privileged(uint8_t kind) {
  return (kind >= 6 && kind <= 13) || (kind >= 15 && kind <= 17) || (kind >= 19 && kind <= 21) ||
         kind == 23;
}

}  // namespace

std::pair<bool, std::string> Arena::applyCommand(session& s, const protocol::Command& c) {
  if (privileged(c.Kind) && !s.admin) return {false, "admins only"};
  if (c.Kind < 1 || c.Kind > 23) return {false, "unknown command"};
  switch (c.Kind) {
    case 14: {  // spectate
      sim::Ship* ship = shipOf(s);
      if (!ship) return {false, "no ship"};
      if (!c.Benched && mode->Eliminated(*ship)) return {false, "eliminated, wait for the next game"};
      ship->Benched = c.Benched;
      ship->Alive = !c.Benched;
      ship->Freq = c.Benched ? -1 : rejoinFreq(*ship);
      return {true, ""};
    }
    case 17:
      setMode(c.Mode, c.ModeTarget, c.ModePrize);
      return {true, ""};
    case 18:
      relayChat(s, c.Text, c.Team);
      return {true, ""};
    default:
      // The economy, bot and account commands come with the economy flows.
      return {false, "unknown command"};
  }
}

void Arena::relayChat(session& from, std::string_view text, bool team) {
  std::string line = sanitizeChat(text);
  if (line.empty()) return;
  sim::Ship* sender = shipOf(from);
  if (!sender) return;
  if (!from.allowChat(clock())) return;
  for (session& s : sessions) {
    if (!s.joined) continue;
    sim::Ship* ship = shipOf(s);
    if (!ship) continue;
    if (!team || ship->Freq == sender->Freq) s.sendChat.push_back({sender->Pilot, line, team});
  }
}

}  // namespace server
