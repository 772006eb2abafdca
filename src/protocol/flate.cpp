#include "protocol/flate.h"

#include <zlib.h>

#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

namespace protocol {
namespace {

constexpr int kRawWindow = -15;  // negative: raw DEFLATE, 32 KiB window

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

struct Deflater {
  z_stream zs{};
  bool ok = false;
  Deflater() {
    ok = deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindow, 8, Z_DEFAULT_STRATEGY) ==
         Z_OK;
  }
  ~Deflater() {
    if (ok) deflateEnd(&zs);
  }
};

Pool<Deflater>& Deflaters() {
  static Pool<Deflater> pool;
  return pool;
}

std::string ZError(const char* what, const z_stream& zs, int code) {
  return std::string("flate: ") + what + ": " + (zs.msg != nullptr ? zs.msg : zError(code));
}

}  // namespace

namespace detail {
struct Inflater {
  z_stream zs{};
  bool ok = false;
  Inflater() { ok = inflateInit2(&zs, kRawWindow) == Z_OK; }
  ~Inflater() {
    if (ok) inflateEnd(&zs);
  }
};

}  // namespace detail

namespace {
Pool<detail::Inflater>& Inflaters() {
  static Pool<detail::Inflater> pool;
  return pool;
}
}  // namespace

base::Status Deflate(std::span<const uint8_t> in, std::vector<uint8_t>& out) {
  std::unique_ptr<Deflater> d = Deflaters().Get();
  if (d == nullptr) return base::Error("flate: cannot make a compressor");
  z_stream& zs = d->zs;
  int rc = deflateReset(&zs);
  if (rc != Z_OK) return base::Error(ZError("reset", zs, rc));
  size_t start = out.size();
  out.resize(start + deflateBound(&zs, static_cast<uLong>(in.size())));
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data() + start;
  zs.avail_out = static_cast<uInt>(out.size() - start);
  rc = deflate(&zs, Z_FINISH);  // the bound guarantees one call finishes
  out.resize(start + zs.total_out);
  zs.next_in = nullptr;
  zs.next_out = nullptr;
  if (rc != Z_STREAM_END) {
    out.resize(start);
    return base::Error(ZError("compress", zs, rc));
  }
  Deflaters().Put(std::move(d));
  return base::Ok();
}

InflateSource::InflateSource(std::span<const uint8_t> in, uint64_t limit) : limit_(limit) {
  std::unique_ptr<detail::Inflater> z = Inflaters().Get();
  if (z == nullptr) {
    status_ = base::Error("flate: cannot make a decompressor");
    return;
  }
  int rc = inflateReset(&z->zs);
  if (rc != Z_OK) {
    status_ = base::Error(ZError("reset", z->zs, rc));
    return;  // a decompressor that cannot be reset is not kept
  }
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
