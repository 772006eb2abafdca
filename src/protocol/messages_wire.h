// Field tables of the message records and of the rule, roster and pilot-state records they
// carry. The names are on the wire; keep them as they are.
#pragma once

#include <algorithm>
#include <map>
#include <string>

#include "loadout/save.h"
#include "protocol/messages.h"
#include "recordstream/limits.h"
#include "recordstream/type.h"
#include "snapshot/wire.h"

// Item sets are ordered maps with a transparent comparator; they travel like any string map.
template <>
struct recordstream::detail::Builtin<loadout::ItemSet> {
  using M = loadout::ItemSet;
  static constexpr MapOps ops = {
      [](const void* m) { return static_cast<const M*>(m)->size(); },
      [](void* m) { static_cast<M*>(m)->clear(); },
      [](const void* m, void* ctx, bool (*fn)(void*, const void*, const void*)) {
        for (const auto& [k, v] : *static_cast<const M*>(m)) {
          if (!fn(ctx, &k, &v)) return false;
        }
        return true;
      },
      [](void* m, void* ctx, bool (*fill)(void*, void*, void*)) {
        std::string k;
        int64_t v = 0;
        if (!fill(ctx, &k, &v)) return false;
        static_cast<M*>(m)->insert_or_assign(std::move(k), v);
        return true;
      },
  };
  static const Type& Get() {
    static const Type& t = *new Type([] {  // never destroyed, as every wire table (type.h)
      Type r;
      r.kind = Kind::Map;
      r.size = sizeof(M);
      r.name = "map[items.Category]int";
      r.key = &TypeOf<std::string>;
      r.elem = &TypeOf<int64_t>;
      r.map = &ops;
      return r;
    }());
    return t;
  }
};

namespace config {

VEXAL_WIRE_RECORD(Economy, "config.Economy", {"ExpMax", &Economy::ExpMax},
                  {"MoneyBase", &Economy::MoneyBase}, {"MoneyMax", &Economy::MoneyMax},
                  {"ExpFloor", &Economy::ExpFloor}, {"BotStartExp", &Economy::BotStartExp},
                  {"TestGrant", &Economy::TestGrant}, {"ModePrize", &Economy::ModePrize})
VEXAL_WIRE_RECORD(Prices, "config.Prices", {"MinPrice", &Prices::MinPrice},
                  {"MaxPrice", &Prices::MaxPrice}, {"SellFrac", &Prices::SellFrac},
                  {"ShipBasePrice", &Prices::ShipBasePrice},
                  {"ShipPriceStep", &Prices::ShipPriceStep}, {"Bands", &Prices::Bands})
VEXAL_WIRE_RECORD(Bots, "config.Bots", {"MatchJitter", &Bots::MatchJitter},
                  {"TierStep", &Bots::TierStep}, {"HeatPerDeath", &Bots::HeatPerDeath},
                  {"HeatPerKill", &Bots::HeatPerKill}, {"HeatToRung", &Bots::HeatToRung},
                  {"IdleGrace", &Bots::IdleGrace}, {"DecayPerSec", &Bots::DecayPerSec})
VEXAL_WIRE_RECORD(GameRules, "config.GameRules", {"Economy", &GameRules::Economy},
                  {"Prices", &GameRules::Prices}, {"Bots", &GameRules::Bots})

}  // namespace config

namespace loadout {

VEXAL_WIRE_RECORD(Loadout, "loadout.Loadout", {"Name", &Loadout::Name},
                  {"Stats", &Loadout::Stats}, {"HullType", &Loadout::HullType},
                  {"BombProx", &Loadout::BombProx})
VEXAL_WIRE_RECORD(BaseDef, "loadout.BaseDef", {"Stats", &BaseDef::Stats}, {"Gun", &BaseDef::Gun},
                  {"Bomb", &BaseDef::Bomb}, {"Prox", &BaseDef::Prox})
VEXAL_WIRE_RECORD(LogEntry, "loadout.LogEntry", {"When", &LogEntry::When},
                  {"Unix", &LogEntry::Unix}, {"Session", &LogEntry::Session},
                  {"Victim", &LogEntry::Victim}, {"Money", &LogEntry::Money},
                  {"Exp", &LogEntry::Exp}, {"Death", &LogEntry::Death},
                  {"Prize", &LogEntry::Prize}, {"Credits", &LogEntry::Credits})
VEXAL_WIRE_RECORD(ShipState, "loadout.ShipState", {"ID", &ShipState::ID},
                  {"Base", &ShipState::Base}, {"Items", &ShipState::Items},
                  {"Tier", &ShipState::Tier}, {"TierTarget", &ShipState::TierTarget},
                  {"Heat", &ShipState::Heat}, {"Manual", &ShipState::Manual})
// A host keeps kMaxLogEntries log entries (save.h) and a hull and its ship state per hull of its
// roster, eight of them (server/arena_build.cpp asserts it).
inline constexpr uint64_t kMaxPilotLog = 4096;
inline constexpr uint64_t kMaxPilotHulls = 1024;
static_assert(kMaxLogEntries <= kMaxPilotLog);
VEXAL_WIRE_RECORD(State, "loadout.State", {"Money", &State::Money},
                  {"OwnedHulls", &State::OwnedHulls, recordstream::MaxCount(kMaxPilotHulls)},
                  {"PilotLog", &State::PilotLog, recordstream::MaxCount(kMaxPilotLog)},
                  {"Ships", &State::Ships, recordstream::MaxCount(kMaxPilotHulls)})

}  // namespace loadout

namespace protocol {

VEXAL_WIRE_RECORD(JoinReq, "protocol.JoinReq", {"Name", &JoinReq::Name},
                  {"Token", &JoinReq::Token})
VEXAL_WIRE_RECORD(InputMsg, "protocol.InputMsg", {"Seq", &InputMsg::Seq}, {"In", &InputMsg::In})
VEXAL_WIRE_RECORD(Command, "protocol.Command", {"Kind", &Command::Kind},
                  {"ShipID", &Command::ShipID}, {"Hull", &Command::Hull}, {"Cat", &Command::Cat},
                  {"Idx", &Command::Idx}, {"Freq", &Command::Freq},
                  {"Persona", &Command::Persona}, {"Benched", &Command::Benched},
                  {"Mode", &Command::Mode}, {"Text", &Command::Text}, {"Team", &Command::Team},
                  {"Value", &Command::Value}, {"ModeTarget", &Command::ModeTarget},
                  {"ModePrize", &Command::ModePrize})
VEXAL_WIRE_RECORD(CmdResult, "protocol.CmdResult", {"Cmd", &CmdResult::Cmd},
                  {"OK", &CmdResult::OK}, {"Msg", &CmdResult::Msg})
VEXAL_WIRE_RECORD(ChatLine, "protocol.ChatLine", {"From", &ChatLine::From},
                  {"Text", &ChatLine::Text}, {"Team", &ChatLine::Team})
VEXAL_WIRE_RECORD(RejectMsg, "protocol.RejectMsg", {"Reason", &RejectMsg::Reason})
VEXAL_WIRE_RECORD(JoinAck, "protocol.JoinAck", {"ShipID", &JoinAck::ShipID},
                  {"Token", &JoinAck::Token}, {"Admin", &JoinAck::Admin},
                  {"Hosted", &JoinAck::Hosted}, {"Map", &JoinAck::Map},
                  {"Rules", &JoinAck::Rules}, {"Loadouts", &JoinAck::Loadouts},
                  {"State", &JoinAck::State})
VEXAL_WIRE_RECORD(ClientMsg, "protocol.ClientMsg", {"Kind", &ClientMsg::Kind},
                  {"Join", &ClientMsg::Join}, {"Input", &ClientMsg::Input},
                  {"Cmd", &ClientMsg::Cmd})
// The bounds of a server message's lists and texts that name none of their own (names, chat,
// the mode's status, the roster, standings), and of its definitions, 3.6 kB in every message
// (a message's kind is peeked within the first 64 KiB).
inline constexpr uint64_t kMaxServerCount = snapshot::kMaxEntries;
inline constexpr uint64_t kMaxServerText = snapshot::kMaxText;

// What each kind of server message may take in memory once decoded: as much as its fields may
// hold at their bounds, and a sixteenth more for the record's own fields. A join answer is the
// largest map the loader makes (snapshot::kMaxMapHeld, 315 MiB; the default map takes 0.2 MB),
// then the roster, rules and pilot state, which a real host sends in a few dozen kB. A snapshot
// is its ships with their four texts, projectiles and events at their counts, and its mode with
// its lists and texts (a real one of 100,000 projectiles takes 7.2 MB). A pilot state is a few
// dozen kB; results, chat lines and refusals hold a line of text.
inline constexpr uint64_t kMaxStateHeld = uint64_t{1} << 20;
inline constexpr uint64_t kMaxJoinAckHeld = snapshot::kMaxMapHeld + kMaxStateHeld + (uint64_t{16} << 20);
inline constexpr uint64_t kMaxSnapshotFieldsHeld =
    snapshot::kMaxShips * (sizeof(snapshot::Ship) + 4 * kMaxServerText) +
    snapshot::kMaxBullets * sizeof(snapshot::Bullet) + snapshot::kMaxEvents * sizeof(sim::Event) +
    kMaxServerCount * (sizeof(snapshot::FreqStanding) + 2 * sizeof(uint64_t)) + 3 * kMaxServerText;
inline constexpr uint64_t kMaxSnapshotHeld = kMaxSnapshotFieldsHeld + kMaxSnapshotFieldsHeld / 16;
inline constexpr uint64_t kMaxLineHeld = uint64_t{64} << 10;

VEXAL_WIRE_RECORD(ServerMsg, "protocol.ServerMsg", {"Kind", &ServerMsg::Kind},
                  {"JoinAck", &ServerMsg::JoinAck, recordstream::MaxHeld(kMaxJoinAckHeld)},
                  {"Snapshot", &ServerMsg::Snapshot, recordstream::MaxHeld(kMaxSnapshotHeld)},
                  {"State", &ServerMsg::State, recordstream::MaxHeld(kMaxStateHeld)},
                  {"Result", &ServerMsg::Result, recordstream::MaxHeld(kMaxLineHeld)},
                  {"Chat", &ServerMsg::Chat, recordstream::MaxHeld(kMaxLineHeld)},
                  {"Reject", &ServerMsg::Reject, recordstream::MaxHeld(kMaxLineHeld)})

// A whole server message holds no more than its largest kind, a join answer. Its stream takes at
// most twice what it holds: a 16-bit tile is three bytes at most, a number nine, and an empty
// record one byte that holds many.
inline constexpr uint64_t kMaxServerHeld = std::max(kMaxJoinAckHeld, kMaxSnapshotHeld);
inline constexpr uint64_t kMaxServerStream = 2 * kMaxServerHeld;
inline constexpr recordstream::Limits kServerLimits{.held = kMaxServerHeld,
                                                    .count = kMaxServerCount,
                                                    .text = kMaxServerText,
                                                    .definitions = uint64_t{64} << 10};

}  // namespace protocol
