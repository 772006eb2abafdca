/*
 * Expands a seed into four state words and steps them to produce 64-bit random numbers. The public
 * draws all take from Next(), so one draw more or less of any kind shifts every later result.
 */
#include "base/rng.h"

namespace base {
namespace {

uint64_t SplitMix64(uint64_t* x) {
  uint64_t z = (*x += 0x9E3779B97F4A7C15ULL);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
  return z ^ (z >> 31);
}

uint64_t Rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

Rand::Rand(int64_t seed) {
  uint64_t x = static_cast<uint64_t>(seed);
  for (uint64_t& w : s_) w = SplitMix64(&x);
}

uint64_t Rand::Next() {
  const uint64_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint64_t t = s_[1] << 17;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 45);
  return result;
}

uint64_t Rand::Uint64() {
  uint64_t v = Next();
  if (trace_ != nullptr) trace_->push_back({Draw::Kind::Uint64, 0, static_cast<double>(v)});
  return v;
}

double Rand::Float64() {
  // Dropping 11 bits leaves 53, which a double holds exactly, so the largest result is 1 - 2^-53.
  double v = static_cast<double>(Next() >> 11) * 0x1.0p-53;
  if (trace_ != nullptr) trace_->push_back({Draw::Kind::Float64, 0, v});
  return v;
}

int64_t Rand::Intn(int64_t n) {
  int64_t v = 0;
  // A bound of 0 or less takes nothing from the stream, though the call is still traced.
  if (n > 0) {
    // Lemire's multiply-and-reject: unbiased, and one draw in the common case.
    const uint64_t bound = static_cast<uint64_t>(n);
    // This is 2^64 mod n, since 0 - bound wraps around; for n = 10 it is 6. Rejecting low halves
    // below it leaves every result equally many accepted draws.
    const uint64_t threshold = (0 - bound) % bound;
    for (;;) {
      const unsigned __int128 m = static_cast<unsigned __int128>(Next()) * bound;
      if (static_cast<uint64_t>(m) >= threshold) {
        v = static_cast<int64_t>(m >> 64);
        break;
      }
    }
  }
  if (trace_ != nullptr) trace_->push_back({Draw::Kind::Intn, n, static_cast<double>(v)});
  return v;
}

}  // namespace base
