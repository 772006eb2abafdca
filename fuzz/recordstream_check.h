// What the record-stream fuzz target checks for any input, shared with the test that replays the
// saved seeds: reading never crashes, and a record that reads writes again to a stream that reads
// back to the same bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "recordstream/reader.h"
#include "recordstream/test_records.h"
#include "recordstream/writer.h"

namespace fuzzcheck {

template <class T>
std::string StableRoundTrip(std::span<const uint8_t> data) {
  T first{};
  if (!recordstream::DecodeInto(data, first).ok()) return "";
  auto a = recordstream::Encode(first);
  if (!a.ok()) return "a record that was read does not write: " + a.error().Text();
  T second{};
  base::Status st = recordstream::DecodeInto(std::span<const uint8_t>(*a), second);
  if (!st.ok()) return "a written record does not read: " + st.error().Text();
  auto b = recordstream::Encode(second);
  if (!b.ok() || *a != *b) return "a record changed on its way through a stream";
  return "";
}

// Empty when all is well, else what went wrong.
inline std::string CheckRecordStream(std::span<const uint8_t> data) {
  std::string why = StableRoundTrip<rstest::Tree>(data);
  if (why.empty()) why = StableRoundTrip<rstest::ClientMsg>(data);
  if (why.empty()) why = StableRoundTrip<rstest::MapFile>(data);
  return why;
}

}  // namespace fuzzcheck
