#pragma once

#include <cstdint>

namespace recordstream {

// Records nest a handful of levels deep; streams from the network may claim any depth, so both
// directions stop here instead of running out of stack.
inline constexpr int kMaxDepth = 64;

// A stated message length at or above this is refused before anything is read.
inline constexpr uint64_t kMaxMessage = uint64_t{1} << 33;

// The most memory the values decoded from one stream may take: each list element, map entry and
// pointee at its in-memory size, the characters of strings and byte lists, and the stream's own
// definitions. An empty record is one byte on the wire and can stand for an element of hundreds
// (an event is 168 bytes), so a stream's length alone bounds nothing. The largest honest streams
// hold far less: a snapshot of 100,000 projectiles 7.2 MB, a join answer with the default map
// 0.2 MB, an hour's recording 3.5 MB, the default map file 0.15 MB; a render grid of a 4,096 x
// 4,096 tile map would be 34 MB. Recordings, map files and client messages read under this
// bound; server messages under their own (protocol/messages_wire.h).
inline constexpr uint64_t kMaxHeld = uint64_t{64} << 20;

// No bound but the stream's own.
inline constexpr uint64_t kUnbounded = UINT64_MAX;

// What one decode allows: the memory its values may take in all, and for every list or map and
// every string or byte list whose field names no bound of its own, the most elements or bytes it
// may hold. Wire fields the local record lacks are skipped under the same bounds, and what they
// skip counts against held at a byte an element. Recordings and map files read under the held
// bound alone; network messages add bounds sized to what each kind of message really carries.
// The definitions are bounded apart: each field entry holds a few dozen bytes from a few on the
// wire, and an honest stream defines its types in a few kilobytes.
struct Limits {
  uint64_t held = kMaxHeld;
  uint64_t count = kUnbounded;
  uint64_t text = kUnbounded;
  uint64_t definitions = kUnbounded;  // bytes of definition messages
};

}  // namespace recordstream
