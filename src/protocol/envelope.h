// The two-byte envelope around every message's record stream: version 2, then a compression flag
// (0 plain, 1 raw DEFLATE), then the payload. Streams longer than 256 bytes are compressed when
// the sender asks for it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "recordstream/reader.h"
#include "recordstream/type.h"
#include "recordstream/writer.h"

namespace protocol {

inline constexpr uint8_t kVersion = 2;
inline constexpr size_t kCompressAbove = 256;
inline constexpr uint64_t kMaxDecoded = uint64_t{64} << 20;

// Writes msg (of record type t) as a fresh stream and wraps it into out (cleared first, its
// capacity reused).
base::Status encodeTo(const recordstream::Type& t, const void* msg, bool compress,
                      std::vector<uint8_t>& out);

template <class T>
base::Result<std::vector<uint8_t>> encode(const T& msg, bool compress) {
  std::vector<uint8_t> out;
  base::Status st = encodeTo(recordstream::TypeOf<T>(), &msg, compress, out);
  if (!st.ok()) return st.error();
  return out;
}

// Compresses a plain envelope whose stream is longer than 256 bytes, in place; other envelopes
// stay as they are. encode(msg, false) followed by this gives the bytes of encode(msg, true), so
// a sender can leave the compression to a connection's writer thread. False when it fails.
bool CompressEnvelope(std::vector<uint8_t>& envelope);

// Checks the envelope and reads its stream into target (freshly made, of record type t) under
// the reader's limits. A stream longer than limit bytes, as sent or once inflated, is refused; a
// compressed one is inflated only as far as the reader goes.
base::Status decode(std::span<const uint8_t> bytes, const recordstream::Type& t, void* target,
                    uint64_t limit = kMaxDecoded, const recordstream::Limits& limits = {});

template <class T>
base::Status decode(std::span<const uint8_t> bytes, T& target, uint64_t limit = kMaxDecoded,
                    const recordstream::Limits& limits = {}) {
  return decode(bytes, recordstream::TypeOf<T>(), &target, limit, limits);
}

// The leading unsigned field name of the envelope's record, inflating no more than the stream's
// definitions and the value's first bytes need (at most 64 KiB).
base::Result<uint64_t> peekLeadingUint(std::span<const uint8_t> bytes, std::string_view name);

}  // namespace protocol
