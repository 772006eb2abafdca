#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "protocol/bomb_testing.h"
#include "protocol/envelope.h"
#include "protocol/flate.h"
#include "recordstream/test_records.h"

namespace protocol {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Inflate(const Bytes& in) {
  z_stream zs{};
  EXPECT_EQ(inflateInit2(&zs, -15), Z_OK);
  Bytes out(1 << 20);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);
  out.resize(zs.total_out);
  inflateEnd(&zs);
  return out;
}

TEST(Envelope, ClientInputTravelsCompressed) {
  rstest::ClientMsg m = rstest::InputMessage();
  auto stream = recordstream::Encode(m);
  ASSERT_TRUE(stream.ok());
  ASSERT_GT(stream->size(), kCompressAbove);

  auto plain = encode(m, false);
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ((*plain)[0], 2);
  EXPECT_EQ((*plain)[1], 0);
  EXPECT_EQ(Bytes(plain->begin() + 2, plain->end()), *stream);

  auto packed = encode(m, true);
  ASSERT_TRUE(packed.ok());
  EXPECT_EQ((*packed)[0], 2);
  EXPECT_EQ((*packed)[1], 1);
  EXPECT_LT(packed->size(), plain->size());
  EXPECT_EQ(Inflate(Bytes(packed->begin() + 2, packed->end())), *stream);

  // Compressing later, on another thread, gives the same bytes.
  Bytes later = *plain;
  ASSERT_TRUE(CompressEnvelope(later));
  EXPECT_EQ(later, *packed);

  for (const Bytes& b : {*plain, *packed}) {
    rstest::ClientMsg back;
    base::Status st = decode(b, back);
    ASSERT_TRUE(st.ok()) << st.error().Text();
    EXPECT_EQ(back.Kind, 2);
    ASSERT_TRUE(back.Input.has_value());
    EXPECT_EQ(back.Input->Seq, 5u);
    EXPECT_TRUE(back.Input->In.Thrust);
    EXPECT_FALSE(back.Join.has_value() || back.Cmd.has_value());
  }
}

struct Pad {
  std::string S;
};
VEXAL_WIRE_RECORD(Pad, "protocol.Pad", {"S", &Pad::S})

Pad PadTo(size_t stream_size) {
  Pad p;
  for (;;) {
    auto s = recordstream::Encode(p);
    if (s->size() == stream_size) return p;
    EXPECT_LT(s->size(), stream_size);
    p.S += 'x';
  }
}

TEST(Envelope, CompressesOnlyAbove256Bytes) {
  struct Case {
    size_t stream;
    bool ask;
    uint8_t flag;
  };
  for (const Case& c : std::vector<Case>{{256, true, 0}, {256, false, 0}, {257, true, 1}, {257, false, 0}}) {
    Pad p = PadTo(c.stream);
    auto e = encode(p, c.ask);
    ASSERT_TRUE(e.ok());
    EXPECT_EQ((*e)[1], c.flag) << c.stream << " " << c.ask;
    Bytes later = *encode(p, false);
    ASSERT_TRUE(CompressEnvelope(later));
    if (c.ask) {
      EXPECT_EQ(later, *e);
    }
    Pad back;
    ASSERT_TRUE(decode(*e, back).ok());
    EXPECT_EQ(back.S, p.S);
  }
}

TEST(Envelope, BadEnvelopesAreRefused) {
  Bytes packed = *encode(rstest::InputMessage(), true);
  Bytes cut(packed.begin(), packed.begin() + packed.size() / 2);
  Bytes junk = {2, 1, 0xFF, 0xFF, 0xFF, 0xFF};
  struct Case {
    Bytes bytes;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {{}, "protocol: short message"},
           {{2}, "protocol: short message"},
           {{2, 0}, "recordstream: no data"},
           {{3, 0, 0}, "protocol: version 3, want 2"},
           {{2, 2}, "protocol: unknown compression flag 2"},
           {{2, 1}, "recordstream: no data"},
           {cut, "recordstream: data ends inside a message"},
           {junk, "flate: decompress: invalid block type"},
       }) {
    rstest::ClientMsg m;
    base::Status st = decode(c.bytes, m);
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Text(), c.error);
  }
}

// A payload that inflates past 64 MiB is refused; it is built by compressing zeros piecewise, so
// the test never holds the inflated form itself. The value is a text of 65 MiB, read under a
// bound on memory that lets it be read, until the limit cuts it off.
TEST(Envelope, InflatingBeyond64MiBIsRefused) {
  Bytes stream = *recordstream::Encode(Pad{});  // definitions, then a value message...
  const Bytes number(stream.end() - 3, stream.end() - 1);
  stream.resize(stream.size() - 4);
  // ...replaced by one announcing 65 MiB and a little more, whose text is 65 MiB long.
  Bytes head = stream;
  head.insert(head.end(), {0xFC, 0x04, 0x10, 0x00, 0x10});
  head.insert(head.end(), number.begin(), number.end());
  head.insert(head.end(), {0x01, 0xFC, 0x04, 0x10, 0x00, 0x00});
  const Bytes out = bombtest::Deflated({.head = head, .zeros = uint64_t{65} << 20, .tail = {}});
  ASSERT_LT(out.size(), 1u << 20);

  Pad p;
  base::Status st = decode(out, p, kMaxDecoded, recordstream::Limits{.held = 128 << 20});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "protocol: decoded message exceeds 67108864 bytes");
}

// zlib's raw DEFLATE of in at level 6, optionally flushed (not finished) and followed by tail.
Bytes ZlibDeflate(const Bytes& in, int flush = Z_FINISH, const Bytes& tail = {}) {
  z_stream zs{};
  EXPECT_EQ(deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
  Bytes out(deflateBound(&zs, static_cast<uLong>(in.size())) + 16);
  zs.next_in = const_cast<Bytef*>(in.data());
  zs.avail_in = static_cast<uInt>(in.size());
  zs.next_out = out.data();
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, flush);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes Envelope(uint8_t flag, const Bytes& payload) {
  Bytes e = {kVersion, flag};
  e.insert(e.end(), payload.begin(), payload.end());
  return e;
}

// Other writers compress with other DEFLATE encoders; whatever the payload's size, the bytes
// that come out are the same, on the whole-buffer path (under 1 MiB) and the streaming one.
TEST(Envelope, ReadsAnyWritersDeflateOfAnySize) {
  for (size_t size : {size_t{300}, size_t{100'000}, (size_t{1} << 20) - 1, size_t{1} << 20,
                      (size_t{1} << 20) + 1, size_t{3} << 20}) {
    Pad p;
    // Text that compresses but not to nothing.
    for (size_t i = 0; p.S.size() < size; i++) p.S += std::to_string(i * 7919 % 100'003) + ",";
    p.S.resize(size);
    const Bytes stream = *recordstream::Encode(p);
    for (const Bytes& e : {Envelope(1, ZlibDeflate(stream)), *encode(p, true)}) {
      Pad back;
      base::Status st = decode(e, back);
      ASSERT_TRUE(st.ok()) << size << ": " << st.error().Text();
      EXPECT_EQ(back.S, p.S) << size;
    }
  }
}

// The payload is inflated only as far as the record goes: bytes after the stream's value and a
// damaged block after those are never looked at.
TEST(Envelope, DamageAfterTheRecordIsNeverRead) {
  rstest::ClientMsg m = rstest::InputMessage();
  const Bytes stream = *recordstream::Encode(m);
  Bytes longer = stream;
  longer.insert(longer.end(), 64, 0x55);
  // The flush ends the block; 0x07 opens a final block of the reserved type.
  const Bytes damaged = ZlibDeflate(longer, Z_FULL_FLUSH, {0x07, 0xFF, 0xFF});
  rstest::ClientMsg back;
  base::Status st = decode(Envelope(1, damaged), back);
  ASSERT_TRUE(st.ok()) << st.error().Text();
  ASSERT_TRUE(back.Input.has_value());
  EXPECT_EQ(back.Input->Seq, 5u);
  // The same damage inside the record is an error.
  Bytes early = ZlibDeflate(Bytes(stream.begin(), stream.begin() + 100), Z_FULL_FLUSH, {0x07, 0xFF});
  st = decode(Envelope(1, early), back);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "flate: decompress: invalid block type");
  // And deep inside a text that is inflated as the reader takes it.
  Pad big;
  big.S.assign(3 << 20, 'x');
  const Bytes bigStream = *recordstream::Encode(big);
  const Bytes bigDamaged =
      ZlibDeflate(Bytes(bigStream.begin(), bigStream.begin() + (2 << 20)), Z_FULL_FLUSH, {0x07, 0xFF});
  Pad bigBack;
  st = decode(Envelope(1, bigDamaged), bigBack);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "flate: decompress: invalid block type");
}

// The pools are shared: several threads encoding and decoding at once each get their own member.
TEST(Envelope, PoolsServeSeveralThreadsAtOnce) {
  std::vector<std::thread> threads;
  std::atomic<int> bad{0};
  for (int t = 0; t < 4; t++) {
    threads.emplace_back([&bad, t] {
      for (int i = 0; i < 100; i++) {
        rstest::ClientMsg m = rstest::InputMessage();
        m.Input->Seq = static_cast<uint32_t>(t * 1000 + i);
        auto e = encode(m, true);
        rstest::ClientMsg back;
        if (!e.ok() || !decode(*e, back).ok() || !back.Input || back.Input->Seq != m.Input->Seq) {
          bad++;
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace protocol
