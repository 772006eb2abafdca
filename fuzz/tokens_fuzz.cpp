/*
 * Runs CheckTokens on each libFuzzer input; Verdict aborts on a non-empty reason.
 */
#include "tokens_check.h"
#include "verdict.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return fuzzcheck::Verdict(fuzzcheck::CheckTokens(std::span<const uint8_t>(data, size)));
}
