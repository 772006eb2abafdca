// Raw DEFLATE (no zlib or gzip wrapper) through pools of compressors and decompressors, which are
// reused instead of being built per message and are safe to share between threads. Messages are
// compressed whole with libdeflate and inflated with zlib's streaming decoder as they are read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"
#include "recordstream/reader.h"

namespace protocol {

namespace detail {
struct Inflater;
}

// Appends the raw DEFLATE data of in (level 6, ended by a final block) to out.
base::Status Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Appends raw DEFLATE data of in (level 6) that ends on a byte boundary with no final block, so
// that more blocks may follow it in the same stream: a part shared by many messages is
// compressed once and copied into each.
base::Status DeflateOpen(std::span<const uint8_t> in, std::vector<uint8_t>& out);

// Reads the inflated bytes of a raw DEFLATE payload, at most limit of them, for the stream reader.
// Holds a decompressor from the pool until it is destroyed.
//
// A payload that inflates whole to less than 1 MiB, four times its size and the limit is
// inflated at once, which is cheap at that size. Any other is inflated as the reader takes it, never more than a chunk
// ahead, so a payload the reader refuses at its first bytes (deflated zeros, garbage, a count
// past its bound) costs no more than those, and a damaged tail after the record is never looked
// at: the reader sees the same bytes and the same errors either way.
class InflateSource : public recordstream::ByteSource {
 public:
  // How far ahead of the reader the payload is inflated: zlib takes some 40 us for 16 KiB of
  // deflated zeros, the worst case.
  static constexpr size_t kChunk = size_t{16} << 10;

  InflateSource(std::span<const uint8_t> in, uint64_t limit);
  ~InflateSource() override;
  InflateSource(const InflateSource&) = delete;
  InflateSource& operator=(const InflateSource&) = delete;

  // An error making or resetting the decompressor.
  const base::Status& status() const { return status_; }
  base::Result<std::span<const uint8_t>> Take(size_t n) override;
  void Unread(size_t n) override;
  size_t Chunk() const override { return isWhole_ ? SIZE_MAX : kChunk; }
  // True once limit bytes have come out.
  bool LimitUsedUp() const { return produced_ >= limit_; }

 private:
  // Inflates until the buffer holds n bytes not yet taken, or the payload or the limit ends.
  base::Status fill(size_t n);

  detail::Inflater* z_ = nullptr;
  base::Status status_;
  base::Status failed_;  // damage met ahead of what the reader has asked for
  uint64_t limit_;
  uint64_t produced_ = 0;
  bool ended_ = false;
  bool isWhole_ = false;
  std::span<const uint8_t> whole_;  // inflated at once: all of it, pos_ of it taken
  // Otherwise the decompressor's streaming buffer holds the inflated bytes [0, len_); those before pos_ are taken.
  size_t pos_ = 0;
  size_t len_ = 0;
};

}  // namespace protocol
