// For the tests of the packages whose streams the reader reads (messages, recordings, map files):
// streams of empty records, one byte each on the wire and a whole element each once read.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "recordstream/limits.h"
#include "recordstream/primitives.h"
#include "recordstream/reader.h"

namespace recordstream::heldtest {

// A stream whose record has the field field, a list of n records that have no fields. With fill
// named, a byte list of that name and fill_bytes bytes comes first: it takes up most of the bound
// at the cost of a copy, where a million elements would take seconds in a sanitizer build.
inline std::vector<uint8_t> EmptyList(std::string_view field, uint64_t n, std::string_view fill = "",
                                      uint64_t fill_bytes = 0) {
  std::vector<uint8_t> out;
  auto message = [&out](const std::vector<uint8_t>& body) {
    PutUint(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
  };
  // Record 64 with the byte list (type 5) and the list of type 65; list 65 of record 66; record 66
  // without fields.
  std::vector<uint8_t> rec = {0x7F, 3, 1, 2, 0xFF, 0x80, 0, 1, 2, 1};
  PutString(rec, fill);
  rec.insert(rec.end(), {1, 0x0A, 0, 1});
  PutString(rec, field);
  rec.insert(rec.end(), {1, 0xFF, 0x82, 0, 0, 0});
  message(rec);
  message({0xFF, 0x81, 2, 1, 2, 0xFF, 0x82, 0, 1, 0xFF, 0x84, 0, 0});
  message({0xFF, 0x83, 3, 1, 2, 0xFF, 0x84, 0, 0, 0});
  std::vector<uint8_t> value = {0xFF, 0x80};
  if (!fill.empty() && fill_bytes > 0) {
    value.push_back(1);
    PutUint(value, fill_bytes);
    value.resize(value.size() + fill_bytes, 'f');
    value.push_back(1);
  } else {
    value.push_back(2);
  }
  PutUint(value, n);
  value.resize(value.size() + n, 0);
  value.push_back(0);
  message(value);
  return out;
}

// The most elements of elem_size bytes that EmptyList(field, n, fill, fill_bytes) may hold and
// still read into a T within the bound: one more is past it.
template <class T>
uint64_t MostWithinBound(std::string_view field, size_t elem_size, std::string_view fill = "",
                         uint64_t fill_bytes = 0) {
  T one{};
  const std::vector<uint8_t> b = EmptyList(field, 1, fill, fill_bytes);
  auto h = ReadHeld(b, TypeOf<T>(), &one);
  if (!h.ok()) return 0;
  return 1 + (kMaxHeld - *h) / elem_size;
}

}  // namespace recordstream::heldtest
