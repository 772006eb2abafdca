// Raw DEFLATE (no zlib or gzip wrapper) through pools of compressors and decompressors, which are
// reused instead of being built per message and are safe to share between threads. Messages are
// compressed whole with libdeflate; inflating takes libdeflate's whole-buffer decoder for payloads
// that come out whole under the limit and zlib's streaming one for everything else.
#pragma once

#include <cstdint>
#include <memory>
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
// A payload that inflates whole to fewer than limit bytes is inflated at once and handed out from
// that buffer (the decompressor's own 1 MiB, or one made for the payload). Any other payload
// (reaching the limit, cut short, corrupt) is inflated
// lazily, only as far as the reader asks, so a hostile length costs no more than the data behind
// it and a damaged tail after the record is never looked at: the reader sees the same bytes and
// the same errors either way.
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
  base::Result<std::span<const uint8_t>> takeStreaming(size_t n);

  detail::Inflater* z_ = nullptr;
  base::Status status_;
  uint64_t limit_;
  uint64_t produced_ = 0;
  // Inflated whole: the bytes not yet taken, in the decompressor's buffer or in large_.
  bool whole_ = false;
  std::unique_ptr<uint8_t[]> large_;
  std::span<const uint8_t> rest_;
  // Inflated lazily.
  bool ended_ = false;
  std::vector<uint8_t> buf_;
};

}  // namespace protocol
