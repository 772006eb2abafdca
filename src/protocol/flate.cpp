#include "protocol/flate.h"

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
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

// libdeflate's whole-buffer decoder with its buffer, and zlib's streaming decoder with the buffer
// it inflates into, made on first need.
struct Inflater {
  libdeflate_decompressor* fast = libdeflate_alloc_decompressor();
  bool ok = fast != nullptr;
  std::unique_ptr<uint8_t[]> whole;  // kWhole bytes once used
  z_stream zs{};
  bool streaming = false;  // zs initialised
  std::vector<uint8_t> buf;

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

Pool<detail::Inflater>& Inflaters() {  // never destroyed, as the compressors' pool
  static Pool<detail::Inflater>* pool = new Pool<detail::Inflater>;
  return *pool;
}

// A payload that inflates to less than kWhole, and to at most kRatio times its own size (or
// kSmall), is inflated at once by libdeflate, faster than zlib by half: every snapshot of a real
// match (of 64 ships about 50 kB, at a ratio of 3). One that does not fit costs what filled the
// buffer, some 0.1 ms at most, and streams instead; so do large join answers and floods.
constexpr size_t kWhole = size_t{1} << 20;
constexpr size_t kSmall = size_t{64} << 10;
constexpr size_t kRatio = 4;
// A streaming buffer that grew for one large take goes back to this size.
constexpr size_t kKeptBuffer = size_t{1} << 20;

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
  const uint64_t most = limit > 0 ? limit - 1 : 0;  // one that reaches the limit streams to it
  const size_t fits = std::min(kWhole, std::max(kSmall, kRatio * in.size()));
  if (const size_t room = static_cast<size_t>(std::min<uint64_t>(fits, most)); room > 0) {
    if (z->whole == nullptr) z->whole = std::make_unique_for_overwrite<uint8_t[]>(kWhole);
    size_t got = 0;
    if (libdeflate_deflate_decompress(z->fast, in.data(), in.size(), z->whole.get(), room, &got) ==
        LIBDEFLATE_SUCCESS) {
      whole_ = std::span<const uint8_t>(z->whole.get(), got);
      isWhole_ = true;
      len_ = got;
      produced_ = got;
      ended_ = true;
      z_ = z.release();
      return;
    }
  }
  // Too large, cut short or damaged: zlib tells where, as the reader reaches it.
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
    if (z_->buf.size() > kKeptBuffer) {
      z_->buf.resize(kKeptBuffer);
      z_->buf.shrink_to_fit();
    }
    Inflaters().Put(std::unique_ptr<detail::Inflater>(z_));
  }
}

void InflateSource::Unread(size_t n) { pos_ -= n; }

base::Result<std::span<const uint8_t>> InflateSource::Take(size_t n) {
  if (!status_.ok()) return status_.error();
  if (isWhole_) {
    const size_t k = std::min(n, len_ - pos_);
    pos_ += k;
    return whole_.subspan(pos_ - k, k);
  }
  std::vector<uint8_t>& buf = z_->buf;
  if (len_ - pos_ < n) {
    // What is not taken yet moves to the front; then inflate after it, at most a chunk beyond
    // what is asked, growing the buffer only with what actually comes out.
    if (pos_ > 0 && len_ > pos_) std::memmove(buf.data(), buf.data() + pos_, len_ - pos_);
    len_ -= pos_;
    pos_ = 0;
    if (base::Status st = fill(n); !st.ok()) return st.error();
  }
  const size_t k = std::min(n, len_ - pos_);
  const std::span<const uint8_t> out(buf.data() + pos_, k);
  pos_ += k;
  return out;
}

base::Status InflateSource::fill(size_t n) {
  std::vector<uint8_t>& buf = z_->buf;
  while (len_ < n && !ended_ && produced_ < limit_) {
    if (!failed_.ok()) {
      status_ = failed_;
      return status_;
    }
    // Doubling, never past what is asked and a chunk, and only once earlier room has filled.
    if (buf.size() < len_ + kChunk) {
      buf.resize(std::max(len_ + kChunk, std::min(2 * buf.size(), n + kChunk)));
    }
    const size_t room = static_cast<size_t>(
        std::min<uint64_t>({buf.size() - len_, limit_ - produced_, uint64_t{1} << 30}));
    z_stream& zs = z_->zs;
    zs.next_out = buf.data() + len_;
    zs.avail_out = static_cast<uInt>(room);
    const int rc = inflate(&zs, Z_NO_FLUSH);
    const size_t got = room - zs.avail_out;
    len_ += got;
    produced_ += got;
    if (rc == Z_STREAM_END) {
      ended_ = true;
    } else if (rc == Z_BUF_ERROR || (rc == Z_OK && got == 0 && zs.avail_in == 0)) {
      ended_ = true;  // the payload stops early: the reader reports where it was cut
    } else if (rc != Z_OK) {
      // Damage past what the reader asked for is told only if the reader goes that far.
      failed_ = base::Error(ZError("decompress", zs, rc));
      if (len_ < n) {
        status_ = failed_;
        return status_;
      }
    }
  }
  return base::Ok();
}

}  // namespace protocol
