/*
 * Builds length-prefixed frames whose payload holds very long runs of one byte, without encoding a
 * message that large. StreamOf splits an encoded message into definitions and value body;
 * ReplaceMarker, AppendList or EmptyLists then cuts that body open and describes the result as a
 * Spliced, with the value's byte count recomputed by assemble. PlainFrame and DeflatedFrame write
 * the pieces in the same order: head, run, tail, then each further run and the bytes after it.
 */
#include "hostile_server/frames.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "protocol/envelope.h"
#include "recordstream/primitives.h"

namespace hostile {
namespace {

// Ends the process with status 1, so callers have no error path and StreamOf can read its result
// straight after the check.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "hostile_server: %s\n", why.c_str());
  std::exit(1);
}

Spliced assemble(const Stream& s, Bytes headV, uint64_t run, uint8_t fill, Bytes tailV, std::vector<Run> more = {}) {
  Spliced out{.head = {}, .run = run, .fill = fill, .tail = std::move(tailV), .more = std::move(more)};
  // Taken while out.head is still empty, so Size() covers only the runs and the bytes after them.
  // Filling head first would count the definitions too. With 10 bytes of headV, a run of 1000 and
  // a tail of 3, the count is 1013.
  const uint64_t length = headV.size() + out.Size();
  out.head = s.defs;
  recordstream::PutUint(out.head, length);
  out.head.insert(out.head.end(), headV.begin(), headV.end());
  return out;
}

}  // namespace

size_t FieldIndex(const recordstream::Type& t, std::string_view name) {
  for (size_t i = 0; i < t.fields.size(); i++) {
    if (t.fields[i].name == name) return i;
  }
  fail("no field " + std::string(name) + " in " + t.name);
}

Stream StreamOf(const protocol::ServerMsg& m) {
  auto env = protocol::EncodeServerFor(m, false);
  if (!env.ok() || env->size() < 2) fail("encode: " + (env.ok() ? "short" : env.error().Text()));
  // Skips the envelope's version and flag bytes, which the frame builders write anew.
  const uint8_t* begin = env->data() + 2;
  const uint8_t* p = begin;
  const uint8_t* end = env->data() + env->size();
  // Every message but the last defines a type; the last is the value.
  const uint8_t* last = p;
  const uint8_t* body = p;
  while (p < end) {
    last = p;
    uint64_t n = 0;
    if (recordstream::GetUint(p, end, n) != recordstream::GetStatus::Ok) fail("bad stream");
    body = p;
    p += n;
  }
  // The value's old byte count, between last and body, is dropped because splicing changes it.
  return {Bytes(begin, last), Bytes(body, end)};
}

Spliced ReplaceMarker(const Stream& s, const Bytes& marker, uint64_t run, uint8_t fill) {
  // The first match is taken, so the marker must not occur earlier in the value. It must also
  // cover the old length or count, since a new one is written in its place.
  auto at = std::search(s.value.begin(), s.value.end(), marker.begin(), marker.end());
  if (at == s.value.end()) fail("marker not found");
  Bytes head(s.value.begin(), at);
  recordstream::PutUint(head, run);
  return assemble(s, std::move(head), run, fill, Bytes(at + std::ptrdiff_t(marker.size()), s.value.end()));
}

Spliced AppendList(const Stream& s, size_t closing, uint64_t delta, uint64_t count) {
  const auto cut = s.value.end() - std::ptrdiff_t(closing);
  if (!std::all_of(cut, s.value.end(), [](uint8_t b) { return b == 0; })) fail("not a record's end");
  Bytes head(s.value.begin(), cut);
  // The new field goes before the closing terminators, which become the tail. Each empty element
  // is a single zero byte, so the run is as long as the count.
  recordstream::PutUint(head, delta);
  recordstream::PutUint(head, count);
  return assemble(s, std::move(head), count, 0, Bytes(cut, s.value.end()));
}

Spliced EmptyLists(const Stream& s, const Bytes& prefix, const std::vector<EmptyList>& lists, size_t closing) {
  if (lists.empty()) fail("no lists");
  Bytes head = prefix;
  // Each list's own bytes go after the run of the one before it.
  std::vector<Bytes> before(lists.size());
  for (size_t i = 0; i < lists.size(); i++) {
    Bytes& b = i == 0 ? head : before[i];
    recordstream::PutUint(b, lists[i].delta);
    recordstream::PutUint(b, lists[i].count);
    b.insert(b.end(), lists[i].leading.begin(), lists[i].leading.end());
  }
  std::vector<Run> more;
  // Leading elements are already written, so a count of 1000 with 2 of them leaves a run of 998.
  // The subtraction is unsigned: leadingCount must not exceed count.
  for (size_t i = 1; i < lists.size(); i++) more.push_back({lists[i].count - lists[i].leadingCount, 0, {}});
  Bytes end(closing, 0);
  // The bytes after a run are the next list's opening, or the closing terminators.
  Bytes tail = lists.size() > 1 ? before[1] : end;
  // With three lists, tail opens the second, more[0].after opens the third and more[1].after holds
  // the terminators.
  for (size_t i = 1; i < lists.size(); i++) more[i - 1].after = i + 1 < lists.size() ? before[i + 1] : end;
  return assemble(s, std::move(head), lists[0].count - lists[0].leadingCount, 0, std::move(tail), std::move(more));
}

Bytes DeflateRaw(std::span<const uint8_t> in, bool open) {
  z_stream z{};
  if (deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) fail("deflateInit2");
  Bytes out(deflateBound(&z, in.size()) + 64);
  z.next_in = const_cast<Bytef*>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  // A sync flush leaves the final-block bit clear and ends on a whole byte. As each call starts a
  // fresh stream with no references to earlier data, its output can be appended to another's.
  const int rc = deflate(&z, open ? Z_SYNC_FLUSH : Z_FINISH);
  if (rc != (open ? Z_OK : Z_STREAM_END) || z.avail_in != 0) fail("deflate");
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

const Bytes& RunCache::Deflated(uint64_t run, uint8_t fill) {
  // The returned reference survives later insertions, since a map does not move its elements. Runs
  // are deflated open, so something must follow them to close the stream.
  auto [it, fresh] = runs.try_emplace({run, fill});
  if (fresh) it->second = DeflateRaw(Bytes(run, fill), true);
  return it->second;
}

Bytes Frame(const Bytes& envelope) {
  const auto n = static_cast<uint32_t>(envelope.size());
  Bytes out = {uint8_t(n >> 24), uint8_t(n >> 16), uint8_t(n >> 8), uint8_t(n)};
  out.insert(out.end(), envelope.begin(), envelope.end());
  return out;
}

Bytes DeflatedFrame(const Spliced& s, RunCache& cache) {
  Bytes env = {protocol::kVersion, 1};
  const Bytes head = DeflateRaw(s.head, true);
  env.insert(env.end(), head.begin(), head.end());
  if (s.run > 0) {
    const Bytes& run = cache.Deflated(s.run, s.fill);
    env.insert(env.end(), run.begin(), run.end());
  }
  // Only the last piece may carry the final block, as an inflater stops there. The tail closes the
  // stream only when no further runs follow.
  const Bytes tail = DeflateRaw(s.tail, !s.more.empty());
  env.insert(env.end(), tail.begin(), tail.end());
  for (size_t i = 0; i < s.more.size(); i++) {
    if (s.more[i].run > 0) {
      const Bytes& run = cache.Deflated(s.more[i].run, s.more[i].fill);
      env.insert(env.end(), run.begin(), run.end());
    }
    const Bytes after = DeflateRaw(s.more[i].after, i + 1 < s.more.size());
    env.insert(env.end(), after.begin(), after.end());
  }
  return Frame(env);
}

Bytes PlainFrame(const Spliced& s) {
  Bytes env = {protocol::kVersion, 0};
  env.reserve(2 + s.Size());
  env.insert(env.end(), s.head.begin(), s.head.end());
  env.resize(env.size() + s.run, s.fill);
  env.insert(env.end(), s.tail.begin(), s.tail.end());
  for (const Run& r : s.more) {
    env.resize(env.size() + r.run, r.fill);
    env.insert(env.end(), r.after.begin(), r.after.end());
  }
  return Frame(env);
}

Bytes Encoded(const protocol::ServerMsg& m) {
  auto env = protocol::EncodeServerFor(m, true);
  if (!env.ok()) fail("encode: " + env.error().Text());
  return Frame(*env);
}

}  // namespace hostile
