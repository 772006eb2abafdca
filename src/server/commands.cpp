/*
 * Checks and carries out the commands of a session. applyCommand tests rights and range by kind,
 * resolves the ships and hull a command may refer to, then lets the kind's case refuse or act; the
 * first failed check decides the text of the answer. A successful login sets the session's admin
 * flag, which the same checks read from the next command on. Chat is answered ok even when
 * relayChat drops the line, so a sender is not told of it.
 */
#include "loadout/views.h"
#include "server/arena.h"
#include "server/command.h"

namespace server {

namespace {

// Kinds reserved to admin sessions.
bool privileged(uint8_t kind) {
  // Left out are 14, 18 and 22: spectating, chat and the login, which must stay open or no session
  // could become admin. Kinds 1 to 5 are limited by ship in their own cases.
  return (kind >= 6 && kind <= 13) || (kind >= 15 && kind <= 17) || (kind >= 19 && kind <= 21) ||
         kind == 23;
}

// Bytes compared in constant time, so a wrong key's timing tells nothing of the right one.
bool sameKey(std::string_view a, std::string_view b) {
  // The loop indexes both by the length of a, so the lengths must agree first.
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  // Differences are gathered without stopping at the first: 'a' against 'b' gives 3, and no later
  // byte can clear those bits.
  for (size_t i = 0; i < a.size(); i++) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

using Answer = std::pair<bool, std::string>;

Answer ok() { return {true, ""}; }
Answer fail(std::string text) { return {false, std::move(text)}; }

}  // namespace

std::pair<bool, std::string> authAdmin(session& s, std::string_view configuredKey, std::string_view key) {
  if (s.admin) return ok();
  if (configuredKey.empty()) return fail("admin disabled on this server");
  // The fifth wrong key brings the counter to 5; from then on even the right key is refused.
  // Nothing here sets the counter back.
  if (s.adminTries >= kMaxAdminTries) return fail("too many attempts");
  if (!sameKey(key, configuredKey)) {
    s.adminTries++;
    return fail("wrong admin key");
  }
  s.admin = true;
  return ok();
}

bool itemLegal(const items::Catalog& c, const sim::Ship& ship, std::string_view cat, int64_t index) {
  const auto& list = c.Items(cat);
  // Both bounds are tested before the list is indexed; an empty list refuses every index.
  if (index < 0 || static_cast<uint64_t>(index) >= list.size()) return false;
  return list[static_cast<size_t>(index)].allowed(loadout::ShipID(ship.HullType));
}

std::pair<bool, std::string> Arena::applyCommand(session& s, const protocol::Command& c) {
  if (privileged(c.Kind) && !s.admin) return {false, "admins only"};
  if (c.Kind < 1 || c.Kind > 23) return {false, "unknown command"};
  // May be null, so each case that uses it has to test it first.
  sim::Ship* own = shipOf(s);
  // ID 0 means that the command names no ship.
  sim::Ship* target = c.ShipID != 0 ? world.FindShip(c.ShipID) : nullptr;
  // Another human's ship is never editable; a bot is, by an admin.
  const bool editable = target != nullptr && (target->ID == s.shipID || (target->IsBot && s.admin));
  // Null for no target, an unknown ID and a human's ship alike, which is why all three answer "not
  // a bot".
  sim::Ship* bot = target != nullptr && target->IsBot ? target : nullptr;
  const loadout::Loadout* hull = lm.LoadoutByHull(c.Hull);
  switch (c.Kind) {
    case 1:  // equip a hull
      if (own != nullptr && mode->Eliminated(*own)) return fail("eliminated, wait for the next game");
      if (hull == nullptr) return fail("unknown hull");
      // A session without a ship shares this answer.
      if (own == nullptr || !lm.OwnsHullFor(*own, c.Hull)) return fail("hull not owned");
      // A benched spectator changes hull and stays benched (no respawn) until it unbenches.
      lm.EquipShipFor(*own, *hull);
      return ok();
    case 2:  // buy a hull
      if (hull == nullptr) return fail("unknown hull");
      if (own == nullptr || !lm.BuyShipFor(*own, c.Hull)) return fail("not enough credits");
      return ok();
    case 3:  // buy an item
      if (target == nullptr) return fail("no such ship");
      if (!editable) return fail("not your ship");
      if (!itemLegal(catalog, *target, c.Cat, c.Idx)) return fail("item not legal for this hull");
      if (!lm.BuyItem(*target, c.Cat, c.Idx)) return fail("refused (credits or signature)");
      return ok();
    case 4:  // sell an item
      if (target == nullptr) return fail("no such ship");
      if (!editable) return fail("not your ship");
      lm.SellItem(*target, c.Cat);
      return ok();
    case 5:  // team
      if (target == nullptr) return fail("no such ship");
      if (c.Freq < 0 || c.Freq > 99) return fail("freq out of range");
      // Wider than editable: an admin may move another human's ship to a team, though not buy or
      // sell its items.
      if (target->ID != s.shipID && !s.admin) return fail("admins only");
      target->Freq = c.Freq;
      return ok();
    case 6:
      if (bot == nullptr) return fail("not a bot");
      bot->Persona = sim::PersonaByName(c.Persona);
      return ok();
    case 7:
      if (bot == nullptr) return fail("not a bot");
      if (hull == nullptr) return fail("unknown hull");
      // No ownership or credits are asked for, unlike commands 1 and 2.
      lm.SetShipType(*bot, *hull);
      return ok();
    case 8:  // bench or unbench a bot
      if (bot == nullptr) return fail("not a bot");
      // A toggle: sent twice, it restores the state. Alive is always set to the opposite of
      // Benched, as command 14 does too.
      bot->Benched = !bot->Benched;
      bot->Alive = !bot->Benched;
      return ok();
    case 9:
      lm.AddBot();  // at the limit nothing is added, and that is no failure
      return ok();
    case 10:
      if (lm.RemoveBot() == nullptr) return fail("no bot to remove");
      return ok();
    case 11:
      lm.RandomizeBotItems();
      return ok();
    case 12:
      lm.SplitTeams();
      return ok();
    case 13:
      lm.ScrambleFreqs();
      return ok();
    case 14: {  // spectate
      if (!own) return fail("no ship");
      // Only leaving the bench is refused; an eliminated pilot may still go to it.
      if (!c.Benched && mode->Eliminated(*own)) return fail("eliminated, wait for the next game");
      own->Benched = c.Benched;
      own->Alive = !c.Benched;
      // -1 marks a spectator and lies outside the 0 to 99 that command 5 accepts.
      own->Freq = c.Benched ? -1 : rejoinFreq(*own);
      return ok();
    }
    case 15:
      if (!allowGrant) return fail("test grant disabled on this server");
      // Without a ship nothing is granted, yet the answer is ok.
      if (own != nullptr) lm.GiveTestGrantTo(*own);
      return ok();
    case 16:
      lm.ResetAll();
      return ok();
    case 17:
      setMode(c.Mode, c.ModeTarget, c.ModePrize);
      return ok();
    case 18:
      relayChat(s, c.Text, c.Team);
      return ok();
    case 19:
      if (base::Status st = Reload(); !st) return fail(st.error().Text());
      return ok();
    case 20:
      if (bot == nullptr) return fail("not a bot");
      lm.SetBotAuto(*bot);
      return ok();
    case 21:
      if (bot == nullptr) return fail("not a bot");
      lm.SetBotManualTier(*bot, c.Value);
      return ok();
    case 22:
      return authAdmin(s, adminKey, c.Text);
    case 23:
      resetServer();
      return ok();
    default:
      return fail("unknown command");
  }
}

void Arena::relayChat(session& from, std::string_view text, bool team) {
  sim::Ship* sender = shipOf(from);
  if (!sender) return;
  // Asked before the text is cleaned, so lines over the rate cost no cleaning; a line that
  // cleans to nothing gives its token back.
  if (!from.allowChat(clock())) return;
  std::string line = sanitizeChat(text);
  if (line.empty()) {
    from.chat.refund();
    return;
  }
  // Encoded once; the sessions below queue the same immutable message by shared pointer, however
  // many there are.
  const std::shared_ptr<const chatOut> out = encodeChat({sender->Pilot, std::move(line), team});
  if (!out) return;
  for (session& s : sessions) {
    if (!s.joined) continue;
    sim::Ship* ship = shipOf(s);
    if (!ship) continue;
    // The sender is not skipped, so its own listed session gets the line back. Team lines go by
    // equal Freq: two spectators, both at -1, read each other's.
    if (!team || ship->Freq == sender->Freq) s.sendChat.push_back(out);
  }
}

}  // namespace server
