/*
 * Runs the tileset picture check on each fuzzer input.
 */
#include "bmp_check.h"
#include "verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // False returns early for PNGs and for headers claiming over 262,144 pixels, up to
  // kMaxRasterEdge squared.
  return fuzzcheck::Verdict(fuzzcheck::CheckBMP(std::span<const uint8_t>(data, size), false));
}
