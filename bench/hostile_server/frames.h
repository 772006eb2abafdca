// Frames of a hostile server, built from the game's own encoder: a message is encoded as the
// game encodes it, then a long run of one byte is spliced into its stream (the elements of a
// count bomb, a text of repeated bytes). The stream is deflated in parts, each on its own and
// ending on a byte boundary, so the run is compressed once and each tick recompresses only the
// few KB around it (the tick number changes there).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "protocol/messages.h"
#include "protocol/messages_wire.h"
#include "recordstream/type.h"

namespace hostile {

using Bytes = std::vector<uint8_t>;

// The plain record stream of a server message: its definition messages, and the body of its
// value message (what follows the value message's byte count).
struct Stream {
  Bytes defs;
  Bytes value;
};
Stream StreamOf(const protocol::ServerMsg& m);

// A further run of one byte and the bytes after it, for a stream with several long lists.
struct Run {
  uint64_t run = 0;
  uint8_t fill = 0;
  Bytes after;
};

// A stream whose value holds `run` bytes of `fill` between head and tail, and then each of more;
// head starts with the definitions and the value message's count.
struct Spliced {
  Bytes head;
  uint64_t run = 0;
  uint8_t fill = 0;
  Bytes tail;
  std::vector<Run> more;
  uint64_t Size() const {
    uint64_t n = head.size() + run + tail.size();
    for (const Run& r : more) n += r.run + r.after.size();
    return n;
  }
};

// The value's bytes `marker` replaced by the unsigned number `run` and run bytes of fill: a
// text's length and characters, or a list's count and elements.
Spliced ReplaceMarker(const Stream& s, const Bytes& marker, uint64_t run, uint8_t fill);
// A list of `count` empty elements written as a record's last field, `closing` records deep
// from the end of the value (one terminator byte each), at field delta `delta` from the last
// field written there.
Spliced AppendList(const Stream& s, size_t closing, uint64_t delta, uint64_t count);

// The stream of a record whose last fields are long lists of empty elements: the value up to
// those fields (`prefix`, ending where the first list's field delta goes), then for each list its
// delta, its count and its elements: `leading` bytes of real elements, then empty ones up to the
// count; `closing` terminator bytes end the value.
struct EmptyList {
  uint64_t delta = 0;
  uint64_t count = 0;
  Bytes leading;  // the encoding of the first few elements, counted in count
  uint64_t leadingCount = 0;
};
Spliced EmptyLists(const Stream& s, const Bytes& prefix, const std::vector<EmptyList>& lists, size_t closing);

// Raw DEFLATE of in at level 6, ended by a final block or, when open, on a byte boundary with
// more blocks to follow.
Bytes DeflateRaw(std::span<const uint8_t> in, bool open);

// The deflated runs already made, by length and byte.
struct RunCache {
  std::map<std::pair<uint64_t, uint8_t>, Bytes> runs;
  const Bytes& Deflated(uint64_t run, uint8_t fill);
};

// A frame: the 4-byte big-endian length and the envelope.
Bytes Frame(const Bytes& envelope);
Bytes DeflatedFrame(const Spliced& s, RunCache& cache);
Bytes PlainFrame(const Spliced& s);
// The game's own frame of the message, compressed as a host sends it over TCP.
Bytes Encoded(const protocol::ServerMsg& m);

// The field's position among its record's listed fields; the program ends when there is none.
size_t FieldIndex(const recordstream::Type& t, std::string_view name);
template <class T>
size_t FieldIndex(std::string_view name) {
  return FieldIndex(recordstream::TypeOf<T>(), name);
}

}  // namespace hostile
