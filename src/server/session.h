// The arena's view of one connection: the in-process pipe of single player and of the host's own
// client, or a TCP client.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "protocol/messages.h"
#include "transport/conn.h"

namespace server {

// Nanoseconds on a monotonic clock.
using Nanos = int64_t;

// A token bucket: up to capacity actions at once, refilled at rate per second.
struct tokenBucket {
  double tokens = 0;
  std::optional<Nanos> stamp;

  bool allow(Nanos now, double capacity, double rate);
  // Returns the token that the last allow took.
  void refund() { tokens += 1; }
};

// A chat line as every session that sees it is sent it, encoded once for all of them: plain for
// in-process sessions, compressed for TCP ones. Encoding it once a session cost a crowd of
// chatters milliseconds of a tick, and queued a copy of the uncompressed line for each reader.
struct chatOut {
  std::vector<uint8_t> plain, wire;
};

// Reliable messages a local session may hold back; past it new ones are lost, as over TCP they
// would close the session.
inline constexpr size_t kMaxHeld = 4096;

struct joinTicket;

struct session {
  std::unique_ptr<transport::Conn> conn;
  uint64_t shipID = 0;  // bound at join; ships are looked up by id, so a removed one is just gone
  bool joined = false;
  bool wire = false;   // TCP: compressed sends, idle timeout
  bool admin = false;  // in-process sessions from creation, others by admin login
  int64_t adminTries = 0;
  std::string token;  // host-account token; a secret, never logged or sent to others
  uint32_t lastSeq = 0;
  bool sendAck = false;
  std::shared_ptr<joinTicket> answer;  // its join answer while it is being made
  bool answering = false;  // its join answer went over TCP, not yet all acknowledged by its system
  // While answering: when the answer was first seen on its way, and what its peer's system had
  // acknowledged then (see answerBehind).
  std::optional<Nanos> answerSince;
  uint64_t answerFrom = 0;
  bool sendState = false;
  bool stateNow = false;  // its owed state goes out in this tick
  std::vector<protocol::CmdResult> sendResults;
  std::deque<std::shared_ptr<const chatOut>> sendChat;  // oldest first
  tokenBucket chat;
  tokenBucket cmds;
  std::optional<Nanos> lastRecv;
  Nanos adopted = 0;
  uint32_t passes = 0;  // receive turns it had, counted to 2: before that its join may be on the way
  bool closePending = false;
  bool refused = false;  // a refusal was queued: the connection may close only after it left
  // How late it is shown the arena, second by second: when the second being counted began, its
  // samples and those of them past the bound; and when the run of seconds that were late for
  // most of their samples began. With each, the views of the arena its system had taken in then.
  std::optional<Nanos> lagSecond, lagSince;
  uint32_t lagSamples = 0, lagOver = 0;
  uint64_t secondShown = 0, lagShown = 0;
  // Reliable messages that a stalled in-process pipe had no room for, oldest first: they go
  // before anything else once it drains, and no snapshot is sent while any wait.
  std::deque<std::vector<uint8_t>> held;

  bool allowCmd(Nanos now) { return cmds.allow(now, 20, 15); }
  bool allowChat(Nanos now) { return chat.allow(now, 4, 0.7); }
};

// A joiner taking its join answer (minutes of the largest map over the slowest link) is given
// this long, for the answer to start (a host takes a moment to encode the largest map's) and its
// link to get up to speed, and then holds its place only while its system acknowledges the answer
// at least as fast as the slowest link the game supports would carry it.
inline constexpr Nanos kAnswerGrace = 4'000'000'000;

// How far behind that rate a TCP joiner taking its answer is at now (negative while it keeps to
// it); its clock starts at the first call. Zero for a session that is not answering.
Nanos answerBehind(session& s, Nanos now);

// Printable ASCII only, at most 16 bytes before a suffix, trimmed, "Pilot" when empty, then
// made unique with 2, 3, ... against the taken names.
std::string sanitizeCallsign(std::string_view text, const std::vector<std::string>& taken);
// Control characters and DEL dropped, trimmed, at most 120 characters.
std::string sanitizeChat(std::string_view text);

}  // namespace server
