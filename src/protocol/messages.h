// The message records between a client and the arena. Exactly one member is set in a message,
// the one that belongs to its kind; the others are absent on the wire. Field order is wire order.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "config/rules.h"
#include "loadout/state.h"
#include "loadout/views.h"
#include "sim/records.h"
#include "snapshot/mapinfo.h"
#include "snapshot/world.h"

namespace protocol {

using ClientKind = uint8_t;
using ServerKind = uint8_t;
using CmdKind = uint8_t;

inline constexpr ClientKind ClientJoin = 1;
inline constexpr ClientKind ClientInput = 2;
inline constexpr ClientKind ClientCmd = 3;

inline constexpr ServerKind ServerJoinAck = 1;
inline constexpr ServerKind ServerSnapshot = 2;
inline constexpr ServerKind ServerState = 3;
inline constexpr ServerKind ServerResult = 4;
inline constexpr ServerKind ServerChat = 5;
inline constexpr ServerKind ServerReject = 6;

struct JoinReq {
  std::string Name;   // the callsign asked for
  std::string Token;  // account token; empty on a first visit
};

struct InputMsg {
  uint32_t Seq = 0;  // the client's input counter, first input 1
  sim::Input In{};
};

// A player or admin action; each kind uses some of the arguments and leaves the rest zero.
struct Command {
  CmdKind Kind = 0;
  uint64_t ShipID = 0;
  std::string Hull{};
  std::string Cat{};
  int64_t Idx = 0;
  int64_t Freq = 0;
  std::string Persona{};
  bool Benched = false;
  std::string Mode{};
  std::string Text{};  // chat text or admin key
  bool Team = false;
  double Value = 0;
  int64_t ModeTarget = 0;
  int64_t ModePrize = 0;
};

struct CmdResult {
  CmdKind Cmd = 0;  // the kind answered
  bool OK = false;
  std::string Msg{};  // empty on success
};

struct ChatLine {
  std::string From{};
  std::string Text{};
  bool Team = false;
};

struct RejectMsg {
  std::string Reason{};
};

struct JoinAck {
  uint64_t ShipID = 0;
  std::string Token{};
  bool Admin = false;
  bool Hosted = false;  // the server keeps host accounts
  snapshot::MapInfo Map{};
  config::GameRules Rules{};
  std::vector<loadout::Loadout> Loadouts{};  // the hull roster
  loadout::State State{};
};

// Members are shared pointers so the arena can point a message at its one scratch snapshot
// without copying it for every session.
struct ClientMsg {
  ClientKind Kind = 0;
  std::shared_ptr<JoinReq> Join{};
  std::shared_ptr<InputMsg> Input{};
  std::shared_ptr<protocol::Command> Cmd{};
};

struct ServerMsg {
  ServerKind Kind = 0;
  std::shared_ptr<protocol::JoinAck> JoinAck{};
  std::shared_ptr<snapshot::World> Snapshot{};
  std::shared_ptr<loadout::State> State{};
  std::shared_ptr<CmdResult> Result{};
  std::shared_ptr<ChatLine> Chat{};
  std::shared_ptr<RejectMsg> Reject{};
};

// Clients always ask for compression.
base::Result<std::vector<uint8_t>> EncodeClient(const ClientMsg& m);
// Compressed only for sessions over TCP (wire); out is cleared and its capacity reused.
base::Status EncodeServerTo(const ServerMsg& m, bool wire, std::vector<uint8_t>& out);
base::Result<std::vector<uint8_t>> EncodeServerFor(const ServerMsg& m, bool wire);
// The longest texts a client sends, bounded where they are made: a callsign as the arena keeps
// it (the launcher's field and -name send no more), an account token as a host takes it (it mints
// 32 characters; a client sends none longer), a chat line or admin key as the chat input takes it
// and the arena keeps it, in characters. The other texts of a command are names from the game's
// own tables.
inline constexpr size_t kMaxCallsignBytes = 16;
inline constexpr size_t kMaxTokenBytes = 256;
inline constexpr size_t kMaxChatRunes = 120;
// The frames a client's messages travel in: its first, a join, and any other. Each is over twice
// the largest of its kind a client makes with every text at its bound (client_frames_test.cpp
// shows it), so a host reads of a peer no more than a client would send.
inline constexpr uint32_t kMaxJoinFrame = 2u << 10;
inline constexpr uint32_t kMaxClientFrame = 4u << 10;
// The largest stream a client message may hold: many times the largest that a client sends, and
// small enough that the arena never reads much of a hostile one. Server messages may be far
// larger.
inline constexpr uint64_t kMaxClientMessage = 16u << 10;
static_assert(kMaxJoinFrame <= kMaxClientFrame && kMaxClientFrame < kMaxClientMessage);

// Refuses a message whose stream is longer than kMaxClientMessage before reading it.
base::Result<ClientMsg> DecodeClient(std::span<const uint8_t> bytes);
base::Result<ServerMsg> DecodeServer(std::span<const uint8_t> bytes);
// The kind of a server message, from its first few kilobytes at most: cheap enough for a
// connection's reader thread to sort messages as they come. An error where it cannot tell.
base::Result<ServerKind> PeekServerKind(std::span<const uint8_t> bytes);

}  // namespace protocol
