// One snapshot message made once for every session. The sessions' snapshots differ only in
// AckSeq, the second field of the world record: the message is encoded once with AckSeq 0, and
// each session's bytes are that encoding with its AckSeq spliced in, the next field's delta and
// the value message's count adjusted, exactly as encoding the session's own message gives them.
// For TCP sessions the parts that every session shares are compressed once too: the type
// definitions (the same in every message, compressed once and kept), then the few bytes up to the
// splice as a stored block, then the rest of the record up to its events and from them, each
// compressed once per snapshot. The result is one raw DEFLATE stream that inflates to the
// session's own message. What a session's snapshot must not lose when a slow connection drops it
// unsent, its events, is made once too; and so is what lets the snapshot that replaces it take
// them in by compressing its events and head again, not all of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "protocol/messages.h"
#include "transport/conn.h"

namespace server {

struct snapshotFrames {
  // Encodes m, a snapshot message whose world has AckSeq 0. An error when it cannot be encoded
  // or its layout is not the one the splice expects; the frames are then unusable.
  base::Status build(const protocol::ServerMsg& m);
  // The envelope for a session whose last input was ack: plain, or compressed for TCP. Out is
  // cleared first and its capacity reused.
  void plainFor(uint32_t ack, std::vector<uint8_t>& out) const;
  void wireFor(uint32_t ack, std::vector<uint8_t>& out) const;
  // The snapshot's events alone, as a plain snapshot message that the events' merge reads: what a
  // connection carries for a dropped one. Empty when there are none; made anew by each build, so
  // the ones still carried stay as they were.
  const transport::Due& due() const { return due_; }
  // What SpliceSnapshotEvents needs to put other events into a session's compressed bytes without
  // decoding them: null when this snapshot's layout does not allow it (the merge then decodes).
  const transport::Due& layout() const { return layout_; }
  // Another plain envelope compressed for TCP as cheaply: when it has the same definitions (every
  // message has them all) it is those, compressed already, and its short rest stored as it is;
  // otherwise false, out then to be compressed in full.
  bool wireOf(std::span<const uint8_t> env, std::vector<uint8_t>& out) const;

 private:
  // The head of a session's record: the value message's count, the record up to the splice, the
  // AckSeq field when not 0 and the next field's delta.
  void headFor(uint32_t ack, std::vector<uint8_t>& out) const;
  base::Status buildDue(const snapshot::World& w);
  // Splits the record after the splice where its Events field begins (or would), compressing the
  // two parts apart, and makes the layout; false when the record is not laid out as expected.
  bool buildLayout(const snapshot::World& w);

  std::vector<uint8_t> plain;  // the envelope with AckSeq 0
  size_t defsEnd = 0;          // where the type definitions end and the value message begins
  size_t bodyAt = 0;           // after the value message's count
  size_t spliceAt = 0;         // the delta of the field after AckSeq
  uint8_t nextDelta = 0;       // that delta with AckSeq left out
  std::vector<uint8_t> defsPlain;    // the definitions the compressed ones were made from
  std::vector<uint8_t> defsDeflated; // they, compressed and open for more blocks
  // The record after the splice, compressed: up to its events, open for more blocks (empty when
  // there is no layout), and from them, final.
  std::vector<uint8_t> midDeflated;
  std::vector<uint8_t> tailDeflated;
  transport::Due due_;
  transport::Due layout_;
  std::vector<uint8_t> emptyPlain;  // a snapshot message with nothing in it, made once
};

// Past the definition messages (negative type numbers) of a plain envelope from begin to end, the
// value message, which must end it: where its count begins (defs) and its body; false for another
// layout.
bool valueMessage(const uint8_t* begin, const uint8_t* end, const uint8_t*& defs, const uint8_t*& body);

// Puts the events of dropped, snapshot messages that carry only events (dues), oldest first,
// before those of next, a session's compressed snapshot from snapshotFrames with its layout, as
// protocol::MergeSnapshotEvents would (which it calls, on the events alone), re-compressing only
// the events and the few bytes before the splice. False, next untouched, when next is not laid
// out as layout says.
bool SpliceSnapshotEvents(std::span<const std::vector<uint8_t>> dropped, const std::vector<uint8_t>& layout,
                          std::vector<uint8_t>& next);

}  // namespace server
