#include "protocol/flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace protocol {
namespace {

constexpr int kRawWindow = -15;  // negative: raw DEFLATE, 32 KiB window
constexpr int kLevel = 6;        // libdeflate's default

template <class T>
class Pool {
 public:
  std::unique_ptr<T> Get() {
    {
      std::lock_guard<std::mutex> lock(mu_);
      if (!free_.empty()) {
        std::unique_ptr<T> t = std::move(free_.back());
        free_.pop_back();
        return t;
      }
    }
    auto t = std::make_unique<T>();
    return t->ok ? std::move(t) : nullptr;
  }
  void Put(std::unique_ptr<T> t) {
    std::lock_guard<std::mutex> lock(mu_);
    free_.push_back(std::move(t));
  }

 private:
  std::mutex mu_;
  std::vector<std::unique_ptr<T>> free_;
};

// Whole-buffer compression at the default level (6), which is what every message needs.
struct Deflater {
  libdeflate_compressor* c = libdeflate_alloc_compressor(kLevel);
  bool ok = c != nullptr;
  Deflater() = default;
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  ~Deflater() {
    if (c != nullptr) libdeflate_free_compressor(c);
  }
};

// Never destroyed: the connections' reader and writer threads outlive main's return, and may
// still compress or inflate while the process's statics are being torn down.
Pool<Deflater>& Deflaters() {
  static Pool<Deflater>* pool = new Pool<Deflater>;
  return *pool;
}

std::string ZError(const char* what, const z_stream& zs, int code) {
  return std::string("flate: ") + what + ": " + (zs.msg != nullptr ? zs.msg : zError(code));
}

}  // namespace

namespace detail {

// libdeflate's decoder with its output buffer, and zlib's streaming decoder, made on first need.
struct Inflater {
  libdeflate_decompressor* fast = libdeflate_alloc_decompressor();
  bool ok = fast != nullptr;
  std::unique_ptr<uint8_t[]> whole;  // kWhole bytes once used
  z_stream zs{};
  bool streaming = false;  // zs initialised

  Inflater() = default;
  Inflater(const Inflater&) = delete;
  Inflater& operator=(const Inflater&) = delete;
  ~Inflater() {
    if (fast != nullptr) libdeflate_free_decompressor(fast);
    if (streaming) inflateEnd(&zs);
  }
};

}  // namespace detail

namespace {

// Each decompressor keeps a buffer of this size for the payloads that inflate to less; snapshots
// of 64 ships come to about 50 kB. Larger ones (a join with a big map) get a buffer of their own.
constexpr size_t kWhole = size_t{1} << 20;

Pool<detail::Inflater>& Inflaters() {  // never destroyed, as the compressors' pool
  static Pool<detail::Inflater>* pool = new Pool<detail::Inflater>;
  return *pool;
}

}  // namespace

base::Status Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  std::unique_ptr<Deflater> d = Deflaters().Get();
  if (d == nullptr) return base::Error("flate: cannot make a compressor");
  const size_t start = out.size();
  out.resize(start + libdeflate_deflate_compress_bound(d->c, in.size()));
  const size_t n =
      libdeflate_deflate_compress(d->c, in.data(), in.size(), out.data() + start, out.size() - start);
  Deflaters().Put(std::move(d));
  if (n == 0) {  // cannot happen with room for the bound
    out.resize(start);
    return base::Error("flate: compress: no room for the output");
  }
  out.resize(start + n);
  return base::Ok();
}

base::Status DeflateOpen(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  z_stream zs{};
  int code = deflateInit2(&zs, kLevel, Z_DEFLATED, kRawWindow, 8, Z_DEFAULT_STRATEGY);
  if (code != Z_OK) return base::Error(ZError("deflate init", zs, code));
  const size_t start = out.size();
  // A sync flush ends the data with an empty stored block: byte-aligned, not final.
  out.resize(start + deflateBound(&zs, in.size()) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data() + start;
  zs.avail_out = static_cast<uInt>(out.size() - start);
  code = deflate(&zs, Z_SYNC_FLUSH);
  const bool done = code == Z_OK && zs.avail_in == 0 && zs.avail_out > 0;
  const std::string why = done ? "" : ZError("deflate", zs, code);
  out.resize(done ? out.size() - zs.avail_out : start);
  deflateEnd(&zs);
  if (!done) return base::Error(why);
  return base::Ok();
}

InflateSource::InflateSource(std::span<const uint8_t> in, uint64_t limit) : limit_(limit) {
  std::unique_ptr<detail::Inflater> z = Inflaters().Get();
  if (z == nullptr) {
    status_ = base::Error("flate: cannot make a decompressor");
    return;
  }
  // Room for less than limit bytes: a payload that reaches the limit goes the lazy way, which
  // stops at the limit exactly as it always has.
  const uint64_t most = limit > 0 ? limit - 1 : 0;
  // A larger payload is tried in a buffer of its own, eight times larger each time up to the
  // limit: zlib's streaming decoder is some 15 times slower than libdeflate's, and a few kilobytes
  // that inflate to 60 MB would hold the client's game for a fifth of a second.
  for (uint64_t room = std::min<uint64_t>(kWhole, most); room > 0;) {
    uint8_t* out = nullptr;
    if (room <= kWhole) {
      if (z->whole == nullptr) z->whole = std::make_unique_for_overwrite<uint8_t[]>(kWhole);
      out = z->whole.get();
    } else {
      large_ = std::make_unique_for_overwrite<uint8_t[]>(static_cast<size_t>(room));
      out = large_.get();
    }
    size_t got = 0;
    const libdeflate_result rc = libdeflate_deflate_decompress(z->fast, in.data(), in.size(), out,
                                                               static_cast<size_t>(room), &got);
    if (rc == LIBDEFLATE_SUCCESS) {
      whole_ = true;
      rest_ = std::span<const uint8_t>(out, got);
      produced_ = got;
      z_ = z.release();
      return;
    }
    large_.reset();
    if (rc != LIBDEFLATE_INSUFFICIENT_SPACE || room == most) break;
    room = std::min(room * 8, most);
  }
  int rc = z->streaming ? inflateReset(&z->zs) : inflateInit2(&z->zs, kRawWindow);
  if (rc != Z_OK) {
    status_ = base::Error(ZError("reset", z->zs, rc));
    return;  // a decompressor that cannot be reset is not kept
  }
  z->streaming = true;
  z->zs.next_in = const_cast<Bytef*>(in.data());
  z->zs.avail_in = static_cast<uInt>(in.size());
  z_ = z.release();
}

InflateSource::~InflateSource() {
  if (z_ != nullptr) {
    z_->zs.next_in = nullptr;
    z_->zs.next_out = nullptr;
    Inflaters().Put(std::unique_ptr<detail::Inflater>(z_));
  }
}

base::Result<std::span<const uint8_t>> InflateSource::Take(size_t n) {
  if (!status_.ok()) return status_.error();
  if (!whole_) return takeStreaming(n);
  const std::span<const uint8_t> out = rest_.first(std::min(n, rest_.size()));
  rest_ = rest_.subspan(out.size());
  return out;
}

base::Result<std::span<const uint8_t>> InflateSource::takeStreaming(size_t n) {
  buf_.clear();
  // Grow with what actually comes out, so a hostile length costs no more than the data behind it.
  while (buf_.size() < n && !ended_ && produced_ < limit_) {
    size_t have = buf_.size();
    size_t room = std::min<size_t>(n - have, std::max<size_t>(have, 64 << 10));
    room = static_cast<size_t>(std::min<uint64_t>(room, limit_ - produced_));
    room = std::min<size_t>(room, 1u << 30);
    buf_.resize(have + room);
    z_stream& zs = z_->zs;
    zs.next_out = buf_.data() + have;
    zs.avail_out = static_cast<uInt>(room);
    int rc = inflate(&zs, Z_NO_FLUSH);
    size_t got = room - zs.avail_out;
    buf_.resize(have + got);
    produced_ += got;
    if (rc == Z_STREAM_END) {
      ended_ = true;
    } else if (rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && zs.avail_in == 0)) {
      ended_ = true;  // the payload stops early: the reader reports where it was cut
    } else if (rc != Z_OK) {
      status_ = base::Error(ZError("decompress", zs, rc));
      return status_.error();
    }
  }
  return std::span<const uint8_t>(buf_);
}

}  // namespace protocol
