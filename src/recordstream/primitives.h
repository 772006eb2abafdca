// The primitive encodings every number, flag and text of a stream uses.
//   unsigned: 0..127 is one byte; larger values are a count byte (minus the number of bytes, as
//             an 8-bit value) and the value big-endian in the fewest bytes: 200 is FF C8
//   signed:   v >= 0 becomes 2v, v < 0 becomes 2(-v)-1, then unsigned: -21 is 29
//   float:    the IEEE 754 bits with their bytes reversed, then unsigned: 2.0 is 40
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

namespace recordstream {

// Fixed type numbers every reader knows; numbers from 64 up are defined in the stream.
enum FixedType : int64_t {
  kBool = 1,
  kInt = 2,
  kUint = 3,
  kFloat = 4,
  kBytes = 5,
  kString = 6,
  kComplex = 7,
  kInterface = 8,
  kFirstDefined = 64,
};

// Writes the encoding of v into buf (at most 9 bytes) and returns its length.
inline size_t EncodeUint(uint64_t v, uint8_t* buf) {
  if (v <= 0x7F) {
    buf[0] = static_cast<uint8_t>(v);
    return 1;
  }
  int n = (64 - std::countl_zero(v) + 7) / 8;
  buf[0] = static_cast<uint8_t>(-n);
  for (int i = 0; i < n; i++) buf[1 + i] = static_cast<uint8_t>(v >> (8 * (n - 1 - i)));
  return static_cast<size_t>(n) + 1;
}

inline void PutUint(std::vector<uint8_t>& out, uint64_t v) {
  if (v <= 0x7F) {
    out.push_back(static_cast<uint8_t>(v));
    return;
  }
  uint8_t buf[9];
  size_t n = EncodeUint(v, buf);
  out.insert(out.end(), buf, buf + n);
}

inline uint64_t ZigZag(int64_t v) {
  uint64_t u = static_cast<uint64_t>(v);
  return v < 0 ? (~u << 1) | 1 : u << 1;
}

inline int64_t UnZigZag(uint64_t u) {
  return (u & 1) ? static_cast<int64_t>(~(u >> 1)) : static_cast<int64_t>(u >> 1);
}

inline uint64_t FloatBits(double v) { return __builtin_bswap64(std::bit_cast<uint64_t>(v)); }
inline double BitsFloat(uint64_t u) { return std::bit_cast<double>(__builtin_bswap64(u)); }

inline void PutInt(std::vector<uint8_t>& out, int64_t v) { PutUint(out, ZigZag(v)); }
inline void PutFloat(std::vector<uint8_t>& out, double v) { PutUint(out, FloatBits(v)); }

inline void PutString(std::vector<uint8_t>& out, std::string_view s) {
  PutUint(out, s.size());
  out.insert(out.end(), s.begin(), s.end());
}

enum class GetStatus { Ok, End, BadCount };

// Reads one unsigned integer at p, advancing p.
inline GetStatus GetUint(const uint8_t*& p, const uint8_t* end, uint64_t& v) {
  if (p == end) return GetStatus::End;
  uint8_t b = *p;
  if (b <= 0x7F) {
    v = b;
    p++;
    return GetStatus::Ok;
  }
  size_t n = 256 - b;
  if (n > 8) return GetStatus::BadCount;
  if (static_cast<size_t>(end - p) >= 9) [[likely]] {
    // Eight bytes follow the count byte: one load, whose first n bytes are the value, and no loop
    // whose end the processor must guess from a length that changes from number to number (a
    // snapshot's floats take 1 to 9 bytes). Only the last few bytes of a message go byte by byte.
    uint64_t x;
    std::memcpy(&x, p + 1, 8);
    if constexpr (std::endian::native == std::endian::little) x = __builtin_bswap64(x);
    v = x >> (8 * (8 - n));
    p += n + 1;
    return GetStatus::Ok;
  }
  if (static_cast<size_t>(end - p) < n + 1) return GetStatus::End;
  uint64_t x = 0;
  for (size_t i = 1; i <= n; i++) x = (x << 8) | p[i];
  p += n + 1;
  v = x;
  return GetStatus::Ok;
}

}  // namespace recordstream
