// Join answers put together from a map part encoded once per map. The map is the bulk of every
// answer and the same in each: the largest map the loader takes is 14 MB of stream and a third of
// a second to encode, which a tick cannot spend on every joiner. A joiner's own part (its ship,
// token, rules, roster and pilot state) is encoded on the tick with an empty map, a few kB; the
// map's bytes then take the empty map's place, which gives byte for byte the encoding of the
// whole answer. A large map is encoded, and its answers put together (copies of that many bytes),
// on a thread of the arena's; a small one's where they are asked for, at less than a snapshot's
// cost.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <thread>
#include <vector>

#include "base/result.h"
#include "snapshot/mapinfo.h"

namespace server {

// Work no larger than this (a map's encoding as estimated, or its encoded part) is done where it
// is asked for: copying it costs a tick less than encoding a snapshot does.
inline constexpr size_t kAnswerInlineBytes = size_t{256} << 10;

// A map's part of every join answer: the encoding of its record up to the tail it shares with an
// empty map's, and what an empty map's encoding has in their place.
struct mapPart {
  std::vector<uint8_t> bytes;
  std::vector<uint8_t> emptyBytes;
};

// The map's part of every answer, from m; an error when m cannot be encoded.
base::Result<std::shared_ptr<const mapPart>> encodeMapPart(snapshot::MapInfo m);
// The plain envelope of a join answer: own, the answer encoded plainly with an empty map, with the
// map's part in its place. An error when own is not a join answer laid out as expected.
base::Result<std::vector<uint8_t>> assembleAnswer(std::span<const uint8_t> own, const mapPart& part);

// One joiner's answer while it is made. Its session holds it; one that goes lets go of it, and an
// answer nobody holds is not made.
struct joinTicket {
  std::vector<uint8_t> own;                                // until it is made
  std::optional<base::Result<std::vector<uint8_t>>> made;  // once it is
};

class joinAnswers {
 public:
  explicit joinAnswers(size_t inlineBytes = kAnswerInlineBytes) : inline_(inlineBytes) {}
  joinAnswers(const joinAnswers&) = delete;
  joinAnswers& operator=(const joinAnswers&) = delete;
  // Ends the thread once the work in hand is done; answers not yet made are not made.
  ~joinAnswers();

  // The map of every answer asked for from now on, that of answers still waiting included.
  void setMap(snapshot::MapInfo m);
  // Asks for the answer whose own part is own (see assembleAnswer).
  std::shared_ptr<joinTicket> request(std::vector<uint8_t> own);
  // The answer's plain envelope once it is made, moved out of t (an error when it cannot be made);
  // nothing while it is being made.
  std::optional<base::Result<std::vector<uint8_t>>> take(joinTicket& t);
  // As take, waiting until it is made: for the host's own client, which joins at start-up before
  // anyone else, so no other player waits behind it.
  base::Result<std::vector<uint8_t>> wait(joinTicket& t);
  // Maps encoded so far, each once.
  uint64_t mapsEncoded() const;

 private:
  void run();
  void startLocked();  // starts the thread unless it runs; mu_ held

  const size_t inline_;
  mutable std::mutex mu_;  // guards what follows, and every queued ticket
  std::condition_variable wake_;
  std::condition_variable made_;
  std::optional<snapshot::MapInfo> mapIn_;  // a map to encode
  uint64_t mapGen_ = 0;                     // maps set so far
  // The newest map's part, once encoded; null while it is being encoded.
  std::optional<base::Result<std::shared_ptr<const mapPart>>> part_;
  std::deque<std::weak_ptr<joinTicket>> queue_;  // oldest first
  uint64_t encoded_ = 0;
  bool stop_ = false;
  std::thread th_;
};

}  // namespace server
