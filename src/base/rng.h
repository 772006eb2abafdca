// The seeded generator behind every random choice of a simulation. Its sequence is fixed by the
// seed: xoshiro256** whose state is filled by four outputs of splitmix64 started at the seed, so
// every int64 seed (0 and negatives included) gives a distinct, well-mixed stream. Recordings
// replay only on this exact sequence: never change the algorithm.
#pragma once

#include <cstdint>
#include <vector>

namespace base {

class Rand {
 public:
  explicit Rand(int64_t seed);

  // One entry per draw, for tests that pin the order of draws.
  struct Draw {
    enum class Kind { Uint64, Float64, Intn } kind;
    int64_t n;       // the bound of an Intn draw, else 0
    double value;    // the value returned (as a double)
  };
  // While set, every draw is appended to trace. Pass nullptr to stop.
  void SetTrace(std::vector<Draw>* trace) { trace_ = trace; }

  uint64_t Uint64();
  // Uniform in [0, 1): 53 random bits, never 1.
  double Float64();
  // Uniform in [0, n) without bias; 0 when n <= 0.
  int64_t Intn(int64_t n);

 private:
  uint64_t Next();
  uint64_t s_[4];
  std::vector<Draw>* trace_ = nullptr;
};

}  // namespace base
