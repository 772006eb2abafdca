// For tests and benches: server messages that are small on the wire and claim much, built the way
// a hostile host would. The stream carries the definitions every server message carries, then a
// value that sets one field along a path of field names from ServerMsg down (each a record or a
// pointer to one) and, at its end, a list or text of n elements that are all zero bytes: empty
// records, zero numbers, NUL characters. The zeros are compressed piecewise, never held whole.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "protocol/envelope.h"
#include "protocol/messages_wire.h"
#include "recordstream/primitives.h"
#include "recordstream/type.h"

namespace protocol::bombtest {

using Bytes = std::vector<uint8_t>;

// The stream split around its zeros: head, then zeros zero bytes, then tail.
struct Bomb {
  Bytes head;
  uint64_t zeros = 0;
  Bytes tail;
};

inline size_t FieldIndex(const recordstream::Type& t, std::string_view name) {
  for (size_t i = 0; i < t.fields.size(); i++) {
    if (t.fields[i].name == name) return i;
  }
  std::abort();
}

// The definitions of a server message: every message of its stream but the value, the last.
inline Bytes ServerDefinitions() {
  Bytes plain;
  if (!EncodeServerTo(ServerMsg{}, false, plain).ok()) std::abort();
  const uint8_t* begin = plain.data() + 2;
  const uint8_t* p = begin;
  const uint8_t* end = plain.data() + plain.size();
  const uint8_t* last = p;
  while (p < end) {
    last = p;
    uint64_t n = 0;
    if (recordstream::GetUint(p, end, n) != recordstream::GetStatus::Ok) std::abort();
    p += n;
  }
  return Bytes(begin, last);
}

// kind is the message's Kind; n the elements of the last field of path, extra the zero bytes
// after them still inside the message (past what the reader should ever look at).
inline Bomb ServerBomb(uint8_t kind, std::vector<std::string_view> path, uint64_t n,
                       uint64_t extra = 0) {
  // The value's type number is the one the encoder gives ServerMsg: that of the definition
  // of a record named ServerMsg, the first the stream defines.
  Bytes defs = ServerDefinitions();
  const uint8_t* p = defs.data();
  uint64_t count = 0;
  (void)recordstream::GetUint(p, defs.data() + defs.size(), count);
  uint64_t negated = 0;
  (void)recordstream::GetUint(p, defs.data() + defs.size(), negated);
  const int64_t number = -recordstream::UnZigZag(negated);

  Bytes value;
  recordstream::PutInt(value, number);
  value.insert(value.end(), {1, kind});  // Kind, the first field
  const recordstream::Type* t = &recordstream::TypeOf<ServerMsg>();
  bool top = true;  // in ServerMsg, after Kind (field 0)
  for (std::string_view name : path) {
    const size_t i = FieldIndex(*t, name);
    recordstream::PutUint(value, top ? i : i + 1);  // each record's first field written
    top = false;
    t = &t->fields[i].type();
    if (t->kind == recordstream::Kind::Pointer) t = &t->elem();
  }
  recordstream::PutUint(value, n);
  Bomb b;
  b.zeros = n + extra;
  // Ends every record the path opened: the last field's own, then the message's.
  const Bytes tail(path.size(), 0);
  const uint64_t size = value.size() + b.zeros + tail.size();
  b.head = std::move(defs);
  recordstream::PutUint(b.head, size);
  b.head.insert(b.head.end(), value.begin(), value.end());
  b.tail = tail;
  return b;
}

// The envelope with the stream deflated (flag 1), or plain (flag 0).
inline Bytes Deflated(const Bomb& b) {
  z_stream zs{};
  if (deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
  Bytes out = {kVersion, 1};
  Bytes chunk(1 << 16);
  auto feed = [&](const uint8_t* in, size_t size, int flush) {
    zs.next_in = const_cast<Bytef*>(in);
    zs.avail_in = static_cast<uInt>(size);
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs, flush);
      out.insert(out.end(), chunk.data(), chunk.data() + (chunk.size() - zs.avail_out));
    } while (zs.avail_out == 0);
  };
  feed(b.head.data(), b.head.size(), Z_NO_FLUSH);
  const Bytes zeros(1 << 20, 0);
  for (uint64_t left = b.zeros; left > 0;) {
    const size_t k = static_cast<size_t>(std::min<uint64_t>(left, zeros.size()));
    feed(zeros.data(), k, Z_NO_FLUSH);
    left -= k;
  }
  feed(b.tail.data(), b.tail.size(), Z_FINISH);
  deflateEnd(&zs);
  return out;
}

inline Bytes Plain(const Bomb& b) {
  Bytes out = {kVersion, 0};
  out.insert(out.end(), b.head.begin(), b.head.end());
  out.resize(out.size() + b.zeros, 0);
  out.insert(out.end(), b.tail.begin(), b.tail.end());
  return out;
}

// Raw DEFLATE of n zero bytes, wrapped as a compressed envelope.
inline Bytes DeflatedZeros(uint64_t n) { return Deflated(Bomb{.head = {}, .zeros = n, .tail = {}}); }

}  // namespace protocol::bombtest
