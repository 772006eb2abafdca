// Raw DEFLATE (no zlib or gzip wrapper) through pools of compressors and decompressors, which are
// reused instead of being built per message and are safe to share between threads.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "recordstream/reader.h"

namespace protocol {

namespace detail {
struct Inflater;
}

// Appends the raw DEFLATE data of in (default level, ended by a final block) to out.
base::Status Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Reads the inflated bytes of a raw DEFLATE payload, at most limit of them, for the stream reader.
// Holds a decompressor from the pool until it is destroyed.
class InflateSource : public recordstream::ByteSource {
 public:
  InflateSource(std::span<const uint8_t> in, uint64_t limit);
  ~InflateSource() override;
  InflateSource(const InflateSource&) = delete;
  InflateSource& operator=(const InflateSource&) = delete;

  // An error making or resetting the decompressor.
  const base::Status& status() const { return status_; }
  base::Result<std::span<const uint8_t>> Take(size_t n) override;
  // True once limit bytes have come out.
  bool LimitUsedUp() const { return produced_ >= limit_; }

 private:
  detail::Inflater* z_ = nullptr;
  base::Status status_;
  uint64_t limit_;
  uint64_t produced_ = 0;
  bool ended_ = false;
  std::vector<uint8_t> buf_;
};

}  // namespace protocol
