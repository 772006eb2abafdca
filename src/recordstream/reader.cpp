#include "recordstream/reader.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/format.h"
#include "recordstream/limits.h"
#include "recordstream/primitives.h"

namespace recordstream {
namespace {

struct WireField {
  std::string name;
  int64_t type = 0;
};

// A type defined in the stream.
struct WireDef {
  enum class Kind { Array, List, Record, Map, Opaque } kind = Kind::Record;
  int64_t elem = 0;
  int64_t key = 0;
  int64_t length = 0;
  std::vector<WireField> fields;
  // Wire field number -> local field index (-1: skip), per local record read into. A hostile
  // stream may use one definition for several local records, nested in each other, so each map
  // keeps its own storage.
  std::vector<std::pair<const Type*, std::unique_ptr<std::vector<int>>>> field_maps;
};

const char* KindName(Kind k) {
  switch (k) {
    case Kind::Bool: return "bool";
    case Kind::Int: return "signed integer";
    case Kind::Uint: return "unsigned integer";
    case Kind::Float: return "float";
    case Kind::String: return "string";
    case Kind::Bytes: return "byte list";
    case Kind::Record: return "record";
    case Kind::List: return "list";
    case Kind::Array: return "array";
    case Kind::Map: return "map";
    case Kind::Pointer: return "pointer";
  }
  return "?";
}

// What a node of a std::map takes besides its entry: colour and three links.
constexpr uint64_t kMapNode = 32;

// A message body being decoded: the bytes taken from the source so far that are not read yet,
// and how many more of the message the source still holds.
struct Cursor {
  const uint8_t* p;
  const uint8_t* end;
  uint64_t rest = 0;
  size_t Window() const { return static_cast<size_t>(end - p); }
  uint64_t Left() const { return Window() + rest; }
};

// Which of a decode's limits applies to a value of kind k whose field bounds it by b (or not).
uint64_t MostOf(Kind k, const Bound* b, const Limits& l) {
  if (b != nullptr && b->count != kUnbounded) return b->count;
  return k == Kind::String || k == Kind::Bytes ? l.text : l.count;
}

class Decoder {
 public:
  explicit Decoder(const Limits& limits)
      : limits_(limits), max_held_(limits.held), held_bound_(limits.held) {}

  // The bytes of memory the values decoded so far take (see Hold).
  uint64_t held() const { return held_; }

  base::Status Run(ByteSource& src, const Type& top, void* rec) {
    if (top.kind != Kind::Record) {
      return base::Error("recordstream: the top value must be a record, not " + top.name);
    }
    src_ = &src;
    for (bool first = true;; first = false) {
      Cursor c{nullptr, nullptr};
      if (base::Status st = NextMessage(src, first, c); !st.ok()) return st;
      const uint64_t size = c.Left();
      int64_t number = 0;
      if (!GetInt(c, number)) return Failed();
      if (number < 0) {
        if (size > limits_.definitions - defined_) {
          return base::Errorf("recordstream: definitions take more than %d bytes",
                              limits_.definitions);
        }
        defined_ += size;
        if (!Define(number, c) || !Drain(c)) return Failed();
        continue;
      }
      if (number == 0) return base::Error("recordstream: value of type number 0");
      WireDef* def = Def(number);
      if (def == nullptr && number >= kFirstDefined) {
        return base::Errorf("recordstream: value of type %d, which has no definition", number);
      }
      if (def == nullptr || def->kind != WireDef::Kind::Record) {
        return base::Errorf("recordstream: value of type %d is not a record", number);
      }
      if (!DecodeRecord(top, static_cast<char*>(rec), *def, c, 0)) return Failed();
      return base::Ok();
    }
  }

  base::Status Failed() {
    if (source_error_) return *source_error_;
    return base::Error("recordstream: " + error_);
  }
  // The source's own error (a damaged compressed payload), which is told as it is.
  bool SourceFailed(const base::Error& e) {
    source_error_ = e;
    return Fail(e.Text());
  }
  bool Fail(std::string why) {
    error_ = std::move(why);
    return false;
  }
  bool End() { return Fail("data ends inside a value"); }

  // Counts what a value about to be made takes in memory: the element itself and what it owns
  // (characters, list elements, map entries, pointees, the stream's definitions). A few bytes on
  // the wire can stand for an element of a hundred, so the bound is on this count, not on the
  // stream's length; nothing is made once it would pass max_held_.
  bool Hold(uint64_t bytes) {
    if (bytes > max_held_ - held_) return TooMuch();
    held_ += bytes;
    return true;
  }
  // A list or map of n elements of at least each bytes that would pass the bound is refused as
  // soon as its count is read, before a single element is made: a few kilobytes that claim
  // millions of elements cost no time either.
  bool Room(uint64_t n, uint64_t each) {
    if (n > (max_held_ - held_) / each) return TooMuch();
    return true;
  }
  bool TooMuch() {
    return Fail(base::Sprintf("decoded values would take more than %d bytes of memory", held_bound_));
  }

  // Reads the definitions and, of the value message, only its type number and first field,
  // which must be an unsigned integer named name.
  base::Result<uint64_t> Lead(ByteSource& src, std::string_view name) {
    // The type number, the first field's delta and its value take at most 9 bytes each.
    constexpr uint64_t kLead = 27;
    std::vector<uint8_t> body;
    for (bool first = true;; first = false) {
      base::Result<uint64_t> count = NextCount(src, first);
      if (!count.ok()) return count.error();
      const size_t lead = static_cast<size_t>(std::min(*count, kLead));
      if (base::Status st = Append(src, lead, body); !st.ok()) return st.error();
      Cursor c{body.data(), body.data() + body.size()};
      int64_t number = 0;
      if (!GetInt(c, number)) return Failed().error();
      if (number < 0) {
        const size_t at = static_cast<size_t>(c.p - body.data());
        if (base::Status st = Append(src, static_cast<size_t>(*count - lead), body); !st.ok()) {
          return st.error();
        }
        c = Cursor{body.data() + at, body.data() + body.size()};
        if (!Define(number, c)) return Failed().error();
        body.clear();
        continue;
      }
      const WireDef* def = Def(number);
      if (def == nullptr || def->kind != WireDef::Kind::Record) {
        return base::Errorf("recordstream: value of type %d is not a defined record", number);
      }
      uint64_t delta = 0;
      if (!GetUint(c, delta)) return Failed().error();
      if (delta == 0 || delta > def->fields.size() || def->fields[delta - 1].name != name ||
          def->fields[delta - 1].type != kUint) {
        return base::Errorf("recordstream: the value does not begin with the unsigned field %s",
                            std::string(name));
      }
      uint64_t v = 0;
      if (!GetUint(c, v)) return Failed().error();
      return v;
    }
  }

 private:
  // Appends the next n bytes of the stream to body.
  base::Status Append(ByteSource& src, size_t n, std::vector<uint8_t>& body) {
    base::Result<std::span<const uint8_t>> got = src.Take(n);
    if (!got.ok()) return got.error();
    if (got->size() < n) return base::Error("recordstream: data ends inside a message");
    body.insert(body.end(), got->begin(), got->end());
    return base::Ok();
  }

  // One message: its count, then its first bytes, as many as the source hands out at once.
  base::Status NextMessage(ByteSource& src, bool first, Cursor& c) {
    base::Result<uint64_t> count = NextCount(src, first);
    if (!count.ok()) return count.error();
    const size_t want = static_cast<size_t>(std::min<uint64_t>(*count, src.Chunk()));
    base::Result<std::span<const uint8_t>> body = src.Take(want);
    if (!body.ok()) return body.error();
    if (body->size() < want) return base::Error("recordstream: data ends inside a message");
    c = Cursor{body->data(), body->data() + body->size(), *count - want};
    return base::Ok();
  }

  // Takes more of the message until k bytes are at hand, keeping those not read yet; false at
  // the message's end (the value is cut short) or when the source fails.
  bool Ensure(Cursor& c, size_t k) {
    while (c.Window() < k) {
      if (c.rest == 0) return End();
      const size_t keep = c.Window();
      const size_t more = static_cast<size_t>(std::min<uint64_t>(
          c.rest, std::max<size_t>(std::min(src_->Chunk(), size_t{1} << 30), k - keep)));
      src_->Unread(keep);
      base::Result<std::span<const uint8_t>> got = src_->Take(keep + more);
      if (!got.ok()) return SourceFailed(got.error());
      if (got->size() < keep + more) return Fail("data ends inside a message");
      c = Cursor{got->data(), got->data() + got->size(), c.rest - more};
    }
    return true;
  }

  // Passes over what is left of the message: a definition that ends before its message does.
  // The definitions' own bound covers these bytes too.
  bool Drain(Cursor& c) {
    c.p = c.end;
    while (c.rest > 0) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(c.rest, std::min(src_->Chunk(), size_t{1} << 30)));
      base::Result<std::span<const uint8_t>> got = src_->Take(n);
      if (!got.ok()) return SourceFailed(got.error());
      if (got->size() < n) return Fail("data ends inside a message");
      c.rest -= n;
    }
    return true;
  }

  // A message's count.
  base::Result<uint64_t> NextCount(ByteSource& src, bool first) {
    base::Result<std::span<const uint8_t>> head = src.Take(1);
    if (!head.ok()) return head.error();
    if (head->empty()) {
      return base::Error(first ? "recordstream: no data" : "recordstream: stream ends before its value");
    }
    uint64_t count = (*head)[0];
    if (count > 0x7F) {
      size_t n = 256 - count;
      if (n > 8) return base::Errorf("recordstream: count byte %d announces more than 8 bytes", count);
      base::Result<std::span<const uint8_t>> rest = src.Take(n);
      if (!rest.ok()) return rest.error();
      if (rest->size() < n) return base::Error("recordstream: data ends inside a count");
      count = 0;
      for (uint8_t b : *rest) count = (count << 8) | b;
    }
    if (count >= kMaxMessage) return base::Errorf("recordstream: message length %d too large", count);
    return count;
  }

  bool GetUint(Cursor& c, uint64_t& v) {
    const GetStatus st = recordstream::GetUint(c.p, c.end, v);
    if (st == GetStatus::Ok) [[likely]] return true;
    return GetUintFurther(c, v, st);
  }
  // A number that goes on past what was taken (its count byte tells how far), or a bad one.
  [[gnu::noinline]] bool GetUintFurther(Cursor& c, uint64_t& v, GetStatus st) {
    for (;;) {
      if (st == GetStatus::BadCount) {
        return Fail(base::Sprintf("count byte %d announces more than 8 bytes", *c.p));
      }
      const size_t need = c.p == c.end ? 1 : std::min<size_t>(257 - *c.p, 9);
      if (!Ensure(c, need)) return false;
      st = recordstream::GetUint(c.p, c.end, v);
      if (st == GetStatus::Ok) return true;
    }
  }
  bool GetInt(Cursor& c, int64_t& v) {
    uint64_t u;
    if (!GetUint(c, u)) return false;
    v = UnZigZag(u);
    return true;
  }
  // A length or count, which can never exceed its bound nor the bytes left (every element takes
  // one at least).
  bool GetCount(Cursor& c, uint64_t& n, uint64_t most, uint64_t min_bytes_each = 1) {
    if (!GetUint(c, n)) return false;
    if (n > most) return Fail(base::Sprintf("%d elements, more than the %d allowed", n, most));
    if (n > c.Left() / min_bytes_each) {
      return Fail(base::Sprintf("count %d exceeds the %d bytes left", n, c.Left()));
    }
    return true;
  }
  // The length of a string or byte list, then its bytes, handed to add piece by piece when they
  // go on past what was taken.
  template <class Add>
  bool GetText(Cursor& c, uint64_t most, Add&& add) {
    uint64_t n;
    if (!GetUint(c, n)) return false;
    if (n > most) return Fail(base::Sprintf("%d bytes of text, more than the %d allowed", n, most));
    if (n > c.Left()) return Fail(base::Sprintf("count %d exceeds the %d bytes left", n, c.Left()));
    if (!Hold(n)) return false;
    for (;;) {
      const size_t k = static_cast<size_t>(std::min<uint64_t>(n, c.Window()));
      add(c.p, k);
      c.p += k;
      n -= k;
      if (n == 0) return true;
      if (!Ensure(c, 1)) return false;
    }
  }
  bool GetString(Cursor& c, std::string* s, uint64_t most) {
    if (s == nullptr) return GetText(c, most, [](const uint8_t*, size_t) {});
    s->clear();
    return GetText(c, most, [s](const uint8_t* p, size_t k) {
      s->append(reinterpret_cast<const char*>(p), k);
    });
  }

  // Every record of a long list looks its definition up again, so the last few found are kept
  // (map entries never move, and definitions are never removed).
  WireDef* Def(int64_t number) {
    DefHit& h = hits_[static_cast<uint64_t>(number) % kDefHits];
    if (h.def != nullptr && h.number == number) return h.def;
    auto it = defs_.find(number);
    if (it == defs_.end()) return nullptr;
    h = {number, &it->second};
    return h.def;
  }

  // Walks the fields of a record encoding, calling on(field number) for each present one; fields
  // beyond nfields are an error.
  template <class F>
  bool Fields(Cursor& c, uint64_t nfields, F&& on) {
    uint64_t next = 0;  // number of the next field a delta of 1 leads to
    for (;;) {
      uint64_t delta;
      if (!GetUint(c, delta)) return false;
      if (delta == 0) return true;
      if (delta > nfields - next) {
        return Fail(base::Sprintf("field delta %d leads past the last field", delta));
      }
      uint64_t field = next + delta - 1;
      next = field + 1;
      if (!on(field)) return false;
    }
  }

  // Common part: 0 name, 1 number; readers ignore both.
  bool Common(Cursor& c) {
    return Fields(c, 2, [&](uint64_t f) {
      int64_t ignored;
      return f == 0 ? GetString(c, nullptr, kUnbounded) : GetInt(c, ignored);
    });
  }

  bool Define(int64_t negated, Cursor& c) {
    if (negated == std::numeric_limits<int64_t>::min() || -negated < kFirstDefined) {
      return Fail(base::Sprintf("definition of fixed type %d", negated));
    }
    int64_t number = -negated;
    if (defs_.count(number) != 0) return Fail(base::Sprintf("type %d defined twice", number));
    if (!Hold(kMapNode + sizeof(std::pair<const int64_t, WireDef>))) return false;
    WireDef def;
    int kinds = 0;
    bool ok = Fields(c, 7, [&](uint64_t f) {
      kinds++;
      switch (f) {
        case 0:  // array: common, element, length
          def.kind = WireDef::Kind::Array;
          return Fields(c, 3, [&](uint64_t g) {
            return g == 0 ? Common(c) : GetInt(c, g == 1 ? def.elem : def.length);
          });
        case 1:  // list: common, element
          def.kind = WireDef::Kind::List;
          return Fields(c, 2, [&](uint64_t g) { return g == 0 ? Common(c) : GetInt(c, def.elem); });
        case 2:  // record: common, field entries
          def.kind = WireDef::Kind::Record;
          return Fields(c, 2, [&](uint64_t g) { return g == 0 ? Common(c) : FieldList(c, def); });
        case 3:  // map: common, key, element
          def.kind = WireDef::Kind::Map;
          return Fields(c, 3, [&](uint64_t g) {
            return g == 0 ? Common(c) : GetInt(c, g == 1 ? def.key : def.elem);
          });
        default:  // a type that encodes itself as a byte list
          def.kind = WireDef::Kind::Opaque;
          return Common(c);
      }
    });
    if (!ok) return false;
    if (kinds != 1) return Fail(base::Sprintf("definition of type %d holds %d kinds", number, kinds));
    defs_.emplace(number, std::move(def));
    return true;
  }

  bool FieldList(Cursor& c, WireDef& def) {
    uint64_t n;
    if (!GetCount(c, n, kUnbounded) || !Room(n, sizeof(WireField))) return false;
    def.fields.clear();
    for (uint64_t i = 0; i < n; i++) {
      if (!Hold(sizeof(WireField))) return false;
      WireField& wf = def.fields.emplace_back();
      bool ok = Fields(c, 2, [&](uint64_t g) {
        return g == 0 ? GetString(c, &wf.name, kUnbounded) : GetInt(c, wf.type);
      });
      if (!ok) return false;
    }
    return true;
  }

  bool MapFields(const Type& local, WireDef& def, const std::vector<int>*& out) {
    for (const auto& [type, map] : def.field_maps) {
      if (type == &local) {
        out = map.get();
        return true;
      }
    }
    for (const Field& f : local.fields) {
      if (std::string why = detail::FieldProblem(local, f); !why.empty()) return Fail(why);
    }
    if (!Hold(sizeof(def.field_maps[0]) + sizeof(std::vector<int>) + def.fields.size() * sizeof(int))) {
      return false;
    }
    auto map = std::make_unique<std::vector<int>>(def.fields.size(), -1);
    for (size_t i = 0; i < def.fields.size(); i++) {
      const std::string& name = def.fields[i].name;
      // Streams usually list fields in the local order; try that position first.
      if (i < local.fields.size() && local.fields[i].name == name) {
        (*map)[i] = static_cast<int>(i);
        continue;
      }
      for (size_t j = 0; j < local.fields.size(); j++) {
        if (local.fields[j].name == name) {
          (*map)[i] = static_cast<int>(j);
          break;
        }
      }
    }
    out = map.get();
    def.field_maps.emplace_back(&local, std::move(map));
    return true;
  }

  bool DecodeRecord(const Type& t, char* rec, WireDef& def, Cursor& c, int depth) {
    if (!t.problem.empty()) return Fail(t.problem);
    const std::vector<int>* found = nullptr;
    if (!MapFields(t, def, found)) return false;
    const std::vector<int>& field_map = *found;
    return Fields(c, def.fields.size(), [&](uint64_t f) {
      int64_t wire = def.fields[f].type;
      int local = field_map[f];
      if (local < 0) return Skip(wire, c, depth + 1);
      const Field& lf = t.fields[static_cast<size_t>(local)];
      if (!DecodeField(lf, rec + lf.offset, wire, c, depth + 1)) {
        if (!in_field_) {
          in_field_ = true;
          error_ = "field " + t.name + "." + std::string(lf.name) + ": " + error_;
        }
        return false;
      }
      return true;
    });
  }

  // A field's value under the field's bounds: its own count, and what may be held beneath it.
  bool DecodeField(const Field& f, void* p, int64_t wire, Cursor& c, int depth) {
    if (f.bound.held == kUnbounded) return Decode(f.type(), p, wire, c, depth, &f.bound);
    const uint64_t max_held = max_held_, bound = held_bound_;
    if (f.bound.held < max_held_ - held_) {
      max_held_ = held_ + f.bound.held;
      held_bound_ = f.bound.held;
    }
    const bool ok = Decode(f.type(), p, wire, c, depth, &f.bound);
    max_held_ = max_held;
    held_bound_ = bound;
    return ok;
  }

  bool Mismatch(const Type& t, int64_t wire) {
    std::string what;
    if (wire >= kBool && wire <= kInterface) {
      static const char* const kNames[] = {"", "bool", "signed integer", "unsigned integer",
                                           "float", "byte list", "string", "complex number",
                                           "dynamically typed value"};
      what = kNames[wire];
    } else if (const WireDef* d = Def(wire)) {
      static const char* const kDefNames[] = {"array", "list", "record", "map", "self-encoded value"};
      what = kDefNames[static_cast<int>(d->kind)];
    } else {
      return Fail(base::Sprintf("type %d has no definition", wire));
    }
    return Fail(base::Sprintf("wire %s does not fit local %s %s", what, KindName(t.kind), t.name));
  }

  template <class I>
  static void Store(void* p, I v) {
    std::memcpy(p, &v, sizeof(v));
  }

  bool StoreInt(const Type& t, void* p, int64_t v) {
    int bits = t.width * 8;
    if (bits < 64 && (v < -(int64_t{1} << (bits - 1)) || v >= (int64_t{1} << (bits - 1)))) {
      return Fail(base::Sprintf("value %d does not fit %s", v, t.name));
    }
    switch (t.width) {
      case 1: Store(p, static_cast<int8_t>(v)); break;
      case 2: Store(p, static_cast<int16_t>(v)); break;
      case 4: Store(p, static_cast<int32_t>(v)); break;
      default: Store(p, v); break;
    }
    return true;
  }

  bool StoreUint(const Type& t, void* p, uint64_t v) {
    int bits = t.width * 8;
    if (bits < 64 && v >= (uint64_t{1} << bits)) {
      return Fail(base::Sprintf("value %d does not fit %s", v, t.name));
    }
    switch (t.width) {
      case 1: Store(p, static_cast<uint8_t>(v)); break;
      case 2: Store(p, static_cast<uint16_t>(v)); break;
      case 4: Store(p, static_cast<uint32_t>(v)); break;
      default: Store(p, v); break;
    }
    return true;
  }

  // Decodes a value of local type t; bound is its field's (null for elements and map entries).
  bool Decode(const Type& t, void* p, int64_t wire, Cursor& c, int depth, const Bound* bound) {
    if (depth > kMaxDepth) return Fail(base::Sprintf("values nest deeper than %d", kMaxDepth));
    switch (t.kind) {
      case Kind::Pointer:
        if (t.ptr->heap && !Hold(t.elem().size)) return false;
        return Decode(t.elem(), t.ptr->make(p), wire, c, depth, bound);
      case Kind::Bool: {
        uint64_t v;
        if (wire != kBool) return Mismatch(t, wire);
        if (!GetUint(c, v)) return false;
        *static_cast<bool*>(p) = v != 0;
        return true;
      }
      case Kind::Int: {
        int64_t v;
        if (wire != kInt) return Mismatch(t, wire);
        return GetInt(c, v) && StoreInt(t, p, v);
      }
      case Kind::Uint: {
        uint64_t v;
        if (wire != kUint) return Mismatch(t, wire);
        return GetUint(c, v) && StoreUint(t, p, v);
      }
      case Kind::Float: {
        uint64_t bits;
        if (wire != kFloat) return Mismatch(t, wire);
        if (!GetUint(c, bits)) return false;
        double v = BitsFloat(bits);
        if (t.width == 8) {
          *static_cast<double*>(p) = v;
          return true;
        }
        if (std::isfinite(v) && std::fabs(v) > FLT_MAX) {
          return Fail(base::Sprintf("value %v does not fit %s", v, t.name));
        }
        *static_cast<float*>(p) = static_cast<float>(v);
        return true;
      }
      case Kind::String:
        if (wire != kString) return Mismatch(t, wire);
        return GetString(c, static_cast<std::string*>(p), MostOf(t.kind, bound, limits_));
      case Kind::Bytes: {
        if (wire != kBytes) return Mismatch(t, wire);
        auto* v = static_cast<std::vector<uint8_t>*>(p);
        v->clear();
        return GetText(c, MostOf(t.kind, bound, limits_),
                       [v](const uint8_t* b, size_t k) { v->insert(v->end(), b, b + k); });
      }
      case Kind::Record: {
        WireDef* def = Def(wire);
        if (def == nullptr || def->kind != WireDef::Kind::Record) return Mismatch(t, wire);
        return DecodeRecord(t, static_cast<char*>(p), *def, c, depth);
      }
      case Kind::List:
      case Kind::Array: {
        WireDef* def = Def(wire);
        WireDef::Kind want = t.kind == Kind::List ? WireDef::Kind::List : WireDef::Kind::Array;
        if (def == nullptr || def->kind != want) return Mismatch(t, wire);
        int64_t elem_wire = def->elem;
        uint64_t n;
        const Type& et = t.elem();
        if (t.kind == Kind::Array) {
          if (!GetCount(c, n, kUnbounded)) return false;
          // An array's elements live in its record, which is already counted.
          if (n != t.length) return Fail(base::Sprintf("array of %d elements read into %s", n, t.name));
          char* data = static_cast<char*>(t.seq->mut_data(p));
          for (uint64_t i = 0; i < n; i++) {
            if (!Decode(et, data + i * t.seq->elem_size, elem_wire, c, depth + 1, nullptr)) return false;
          }
          return true;
        }
        if (!GetCount(c, n, MostOf(t.kind, bound, limits_)) || !Room(n, t.seq->elem_size)) {
          return false;
        }
        t.seq->clear(p);
        if (et.kind == Kind::Uint && elem_wire == kUint) {
          // Unsigned numbers (a map's tile grid holds millions) in one loop; the room for all
          // of them was checked above.
          if (!Hold(n * t.seq->elem_size)) return false;
          for (uint64_t i = 0; i < n; i++) {
            uint64_t v;
            if (!GetUint(c, v) || !StoreUint(et, t.seq->append(p), v)) return false;
          }
          return true;
        }
        for (uint64_t i = 0; i < n; i++) {
          if (!Hold(t.seq->elem_size) ||
              !Decode(et, t.seq->append(p), elem_wire, c, depth + 1, nullptr)) {
            return false;
          }
        }
        return true;
      }
      case Kind::Map: {
        WireDef* def = Def(wire);
        if (def == nullptr || def->kind != WireDef::Kind::Map) return Mismatch(t, wire);
        uint64_t n;
        const uint64_t entry = kMapNode + t.key().size + t.elem().size;
        if (!GetCount(c, n, MostOf(t.kind, bound, limits_), 2) || !Room(n, entry)) return false;
        t.map->clear(p);
        struct Ctx {
          Decoder* d;
          const Type* t;
          int64_t key, elem;
          Cursor* c;
          int depth;
        } ctx{this, &t, def->key, def->elem, &c, depth};
        for (uint64_t i = 0; i < n; i++) {
          if (!Hold(entry)) return false;
          bool ok = t.map->add(p, &ctx, [](void* cp, void* k, void* v) {
            auto* x = static_cast<Ctx*>(cp);
            return x->d->Decode(x->t->key(), k, x->key, *x->c, x->depth + 1, nullptr) &&
                   x->d->Decode(x->t->elem(), v, x->elem, *x->c, x->depth + 1, nullptr);
          });
          if (!ok) return false;
        }
        return true;
      }
    }
    return Mismatch(t, wire);
  }

  // Reads past a value of a wire type the local record has no field for.
  bool Skip(int64_t wire, Cursor& c, int depth) {
    if (depth > kMaxDepth) return Fail(base::Sprintf("values nest deeper than %d", kMaxDepth));
    uint64_t v;
    switch (wire) {
      case kBool:
      case kInt:
      case kUint:
      case kFloat: return GetUint(c, v);
      case kBytes:
      case kString: return GetString(c, nullptr, limits_.text);
      case kComplex: return GetUint(c, v) && GetUint(c, v);
      case kInterface: return Fail("cannot skip a dynamically typed value");
      default: break;
    }
    WireDef* def = Def(wire);
    if (def == nullptr) return Fail(base::Sprintf("type %d has no definition", wire));
    switch (def->kind) {
      case WireDef::Kind::Record:
        return Fields(c, def->fields.size(),
                      [&](uint64_t f) { return Skip(def->fields[f].type, c, depth + 1); });
      case WireDef::Kind::List:
      case WireDef::Kind::Array: {
        uint64_t n;
        if (!GetCount(c, n, limits_.count) || !Hold(n)) return false;
        for (uint64_t i = 0; i < n; i++) {
          if (!Skip(def->elem, c, depth + 1)) return false;
        }
        return true;
      }
      case WireDef::Kind::Map: {
        uint64_t n;
        if (!GetCount(c, n, limits_.count, 2) || !Hold(n)) return false;
        for (uint64_t i = 0; i < n; i++) {
          if (!Skip(def->key, c, depth + 1) || !Skip(def->elem, c, depth + 1)) return false;
        }
        return true;
      }
      case WireDef::Kind::Opaque: return GetString(c, nullptr, limits_.text);
    }
    return false;
  }

  Limits limits_;
  ByteSource* src_ = nullptr;
  uint64_t max_held_;    // held_ may grow to this
  uint64_t held_bound_;  // the bound that sets it, for the error
  uint64_t held_ = 0;
  uint64_t defined_ = 0;  // bytes of definition messages
  std::map<int64_t, WireDef> defs_;
  struct DefHit {
    int64_t number = 0;
    WireDef* def = nullptr;
  };
  static constexpr size_t kDefHits = 8;
  DefHit hits_[kDefHits];
  std::string error_;
  std::optional<base::Error> source_error_;
  bool in_field_ = false;  // the error already names the innermost field
};

class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::span<const uint8_t> data) : data_(data) {}
  base::Result<std::span<const uint8_t>> Take(size_t n) override {
    size_t k = std::min(n, data_.size() - pos_);
    std::span<const uint8_t> out = data_.subspan(pos_, k);
    pos_ += k;
    return out;
  }
  void Unread(size_t n) override { pos_ -= n; }

 private:
  std::span<const uint8_t> data_;
  size_t pos_ = 0;
};

}  // namespace

base::Status Read(ByteSource& src, const Type& t, void* rec, const Limits& limits) {
  Decoder d(limits);
  return d.Run(src, t, rec);
}

base::Status Read(std::span<const uint8_t> data, const Type& t, void* rec, const Limits& limits) {
  MemorySource src(data);
  return Read(src, t, rec, limits);
}

base::Result<uint64_t> ReadHeld(ByteSource& src, const Type& t, void* rec, const Limits& limits) {
  Decoder d(limits);
  if (base::Status st = d.Run(src, t, rec); !st.ok()) return st.error();
  return d.held();
}

base::Result<uint64_t> ReadHeld(std::span<const uint8_t> data, const Type& t, void* rec,
                                const Limits& limits) {
  MemorySource src(data);
  return ReadHeld(src, t, rec, limits);
}

base::Result<uint64_t> PeekLeadingUint(ByteSource& src, std::string_view name) {
  Decoder d(Limits{});
  return d.Lead(src, name);
}

base::Result<uint64_t> PeekLeadingUint(std::span<const uint8_t> data, std::string_view name) {
  MemorySource src(data);
  return PeekLeadingUint(src, name);
}

}  // namespace recordstream
