#include "protocol/envelope.h"

#include "base/format.h"
#include "protocol/flate.h"

namespace protocol {
namespace {

constexpr size_t kHeader = 2;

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
  if (compress && out.size() - kHeader > kCompressAbove) return Compress(out);
  return base::Ok();
}

bool CompressEnvelope(std::vector<uint8_t>& envelope) {
  if (envelope.size() < kHeader || envelope[1] != 0 || envelope.size() - kHeader <= kCompressAbove) {
    return true;
  }
  return Compress(envelope).ok();
}

base::Status decode(std::span<const uint8_t> bytes, const recordstream::Type& t, void* target) {
  if (bytes.size() < kHeader) return base::Error("protocol: short message");
  if (bytes[0] != kVersion) {
    return base::Errorf("protocol: version %d, want %d", bytes[0], kVersion);
  }
  std::span<const uint8_t> payload = bytes.subspan(kHeader);
  switch (bytes[1]) {
    case 0: return recordstream::Read(payload, t, target);
    case 1: {
      // One byte beyond the limit tells a payload that ends at it from one that goes on.
      InflateSource src(payload, kMaxDecoded + 1);
      if (!src.status().ok()) return src.status();
      base::Status st = recordstream::Read(src, t, target);
      // A read cut off by the limit failed because of the size, whatever the reader saw.
      if (src.LimitUsedUp()) {
        return base::Errorf("protocol: decoded message exceeds %d bytes", kMaxDecoded);
      }
      return st;
    }
    default: return base::Errorf("protocol: unknown compression flag %d", bytes[1]);
  }
}

}  // namespace protocol
