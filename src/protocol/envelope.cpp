/*
 * Frames record streams for sending and reads them back. Encoding writes header and stream into
 * one buffer, which may then be swapped for a deflated copy, at once or in a later
 * CompressEnvelope call. Decoding and peeking both check the header first, then go by the flag
 * byte: a plain payload is read straight from the given bytes, a compressed one through an
 * InflateSource with a cap on its output.
 */
#include "protocol/envelope.h"

#include "base/format.h"
#include "protocol/flate.h"

namespace protocol {
namespace {

constexpr size_t kHeader = 2;

// Builds the new envelope in a separate buffer and swaps it in only once Deflate has succeeded, so
// a failure leaves the caller's plain envelope as it was.
base::Status Compress(std::vector<uint8_t>& envelope) {
  std::vector<uint8_t> out;
  out.reserve(envelope.size() / 2 + 64);
  out.push_back(kVersion);
  out.push_back(1);
  base::Status st = Deflate(std::span(envelope).subspan(kHeader), out);
  if (!st.ok()) return st;
  envelope.swap(out);
  return base::Ok();
}

}  // namespace

base::Status encodeTo(const recordstream::Type& t, const void* msg, bool compress,
                      std::vector<uint8_t>& out) {
  out.clear();
  out.push_back(kVersion);
  out.push_back(0);
  base::Status st = recordstream::Write(t, msg, out);
  if (!st.ok()) return st;
  // The header doesn't count towards the threshold: at 258 bytes in out the stream has 256 and
  // stays plain, at 259 it is compressed.
  if (compress && out.size() - kHeader > kCompressAbove) return Compress(out);
  return base::Ok();
}

bool CompressEnvelope(std::vector<uint8_t>& envelope) {
  // The size test must come first, as envelope[1] exists only from two bytes on. An envelope
  // already flagged 1 counts as success and isn't deflated twice.
  if (envelope.size() < kHeader || envelope[1] != 0 || envelope.size() - kHeader <= kCompressAbove) {
    return true;
  }
  return Compress(envelope).ok();
}

namespace {

base::Status checkHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < kHeader) return base::Error("protocol: short message");
  if (bytes[0] != kVersion) {
    return base::Errorf("protocol: version %d, want %d", bytes[0], kVersion);
  }
  if (bytes[1] > 1) return base::Errorf("protocol: unknown compression flag %d", bytes[1]);
  return base::Ok();
}

// Enough for every definition of an honest message, many times over.
constexpr uint64_t kPeekLimit = uint64_t{64} << 10;

}  // namespace

base::Result<uint64_t> peekLeadingUint(std::span<const uint8_t> bytes, std::string_view name) {
  if (base::Status st = checkHeader(bytes); !st.ok()) return st.error();
  std::span<const uint8_t> payload = bytes.subspan(kHeader);
  if (bytes[1] == 0) {
    return recordstream::PeekLeadingUint(payload, name);
  }
  InflateSource src(payload, kPeekLimit);
  if (!src.status().ok()) return src.status().error();
  return recordstream::PeekLeadingUint(src, name);
}

base::Status decode(std::span<const uint8_t> bytes, const recordstream::Type& t, void* target,
                    uint64_t limit, const recordstream::Limits& limits) {
  if (base::Status st = checkHeader(bytes); !st.ok()) return st;
  std::span<const uint8_t> payload = bytes.subspan(kHeader);
  auto tooLarge = [limit] { return base::Errorf("protocol: decoded message exceeds %d bytes", limit); };
  switch (bytes[1]) {
    case 0:
      // A plain payload's size is known up front, so it is refused before target is touched;
      // exactly limit bytes still pass.
      if (payload.size() > limit) return tooLarge();
      return recordstream::Read(payload, t, target, limits);
    case 1: {
      // One byte beyond the limit tells a payload that ends at it from one that goes on.
      InflateSource src(payload, limit + 1);
      if (!src.status().ok()) return src.status();
      base::Status st = recordstream::Read(src, t, target, limits);
      // A read cut off by the limit failed because of the size, whatever the reader saw.
      if (src.LimitUsedUp()) return tooLarge();
      return st;
    }
    default: return base::Errorf("protocol: unknown compression flag %d", bytes[1]);
  }
}

}  // namespace protocol
