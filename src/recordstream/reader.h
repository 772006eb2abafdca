// Reading one record from a stream. Definitions come first and are remembered by number; the first
// value message is decoded into the local record, matching fields by name: wire fields the record
// lacks are skipped, local fields the stream lacks keep their zero value. Streams arrive from the
// network, so every count and length is checked against the bytes that remain and against its
// bound (the field's own, else the decode's Limits) before it is used, lists grow as their
// elements arrive, and a stream whose decoded values would take more memory than the decode's
// held bound (kMaxHeld unless told otherwise, limits.h) is refused. Bytes are taken from the
// source as the reader goes, so a source that inflates stops where the reader refuses.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "base/result.h"
#include "recordstream/limits.h"
#include "recordstream/type.h"

namespace recordstream {

// Where a reader takes its bytes from (memory, or a decompressor).
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // The next n bytes, valid until the next call; fewer only at the end of the data.
  virtual base::Result<std::span<const uint8_t>> Take(size_t n) = 0;
  // Gives back the last n bytes of the previous Take: the next Take hands them out again first.
  virtual void Unread(size_t n) = 0;
  // The most a reader should take at once. A source that makes its bytes as they are taken (a
  // decompressor) says how far ahead of the reader it would go; memory hands out everything.
  virtual size_t Chunk() const { return SIZE_MAX; }
};

// Reads the stream's record into rec, which should be freshly made (of record type t). Bytes after
// the value message are not read.
base::Status Read(ByteSource& src, const Type& t, void* rec, const Limits& limits = {});
base::Status Read(std::span<const uint8_t> data, const Type& t, void* rec,
                  const Limits& limits = {});

// Read with the bound on memory given, returning the bytes of memory the decoded values take as
// the bound counts them: what measuring a stream against kMaxHeld needs.
base::Result<uint64_t> ReadHeld(ByteSource& src, const Type& t, void* rec,
                                const Limits& limits = {});
base::Result<uint64_t> ReadHeld(std::span<const uint8_t> data, const Type& t, void* rec,
                                const Limits& limits = {});

// The unsigned integer field name of the stream's record, read from the definitions and the start
// of the value message only, so a large value costs no more than its first bytes. An error unless
// the value begins with that field (as it does whenever the field comes first in its record and
// is not zero).
base::Result<uint64_t> PeekLeadingUint(ByteSource& src, std::string_view name);
base::Result<uint64_t> PeekLeadingUint(std::span<const uint8_t> data, std::string_view name);

template <class T>
base::Status DecodeInto(std::span<const uint8_t> data, T& rec) {
  return Read(data, TypeOf<T>(), &rec);
}

template <class T>
base::Status DecodeInto(std::string_view data, T& rec) {
  return Read(std::span(reinterpret_cast<const uint8_t*>(data.data()), data.size()), TypeOf<T>(),
              &rec);
}

template <class T>
base::Result<T> Decode(std::span<const uint8_t> data) {
  T rec{};
  base::Status st = DecodeInto(data, rec);
  if (!st.ok()) return st.error();
  return rec;
}

}  // namespace recordstream
