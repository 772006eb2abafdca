// Writing one record as a stream: the definitions of every type the record's type can contain,
// then one value message. Types are numbered from 64 in each stream, so equal records give equal
// bytes. The definitions of a top type are built once and copied into every stream.
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "recordstream/type.h"

namespace recordstream {

// Appends the stream of rec (of record type t) to out; out's capacity is reused.
base::Status Write(const Type& t, const void* rec, std::vector<uint8_t>& out);

template <class T>
base::Status Write(const T& rec, std::vector<uint8_t>& out) {
  return Write(TypeOf<T>(), &rec, out);
}

template <class T>
base::Result<std::vector<uint8_t>> Encode(const T& rec) {
  std::vector<uint8_t> out;
  base::Status st = Write(rec, out);
  if (!st.ok()) return st.error();
  return out;
}

}  // namespace recordstream
