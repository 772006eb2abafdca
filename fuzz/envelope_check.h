// What the envelope fuzz target checks for any input, shared with the test that replays the saved
// seeds: decoding never crashes, and a message that decodes encodes (plain and compressed) to
// envelopes that decode to the same stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "protocol/envelope.h"
#include "recordstream/test_records.h"

namespace fuzzcheck {

template <class T>
std::string EnvelopeRoundTrip(std::span<const uint8_t> data) {
  T first{};
  if (!protocol::decode(data, first).ok()) return "";
  auto plain = protocol::encode(first, false);
  auto packed = protocol::encode(first, true);
  if (!plain.ok() || !packed.ok()) return "a decoded message does not encode";
  T second{};
  base::Status st = protocol::decode(std::span<const uint8_t>(*packed), second);
  if (!st.ok()) return "an encoded message does not decode: " + st.error().Text();
  auto again = protocol::encode(second, false);
  if (!again.ok() || *again != *plain) return "a message changed on its way through an envelope";
  return "";
}

inline std::string CheckEnvelope(std::span<const uint8_t> data) {
  std::string why = EnvelopeRoundTrip<rstest::ClientMsg>(data);
  if (why.empty()) why = EnvelopeRoundTrip<rstest::Tree>(data);
  return why;
}

}  // namespace fuzzcheck
