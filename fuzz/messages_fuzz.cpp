/*
 * Hands each input libFuzzer generates to CheckMessages and aborts on a non-empty reason, which
 * libFuzzer reports.
 */
#include <cstdio>
#include <cstdlib>

#include "messages_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string why = fuzzcheck::CheckMessages(std::span<const uint8_t>(data, size));
  if (!why.empty()) {
    std::fprintf(stderr, "%s\n", why.c_str());
    std::abort();
  }
  return 0;
}
