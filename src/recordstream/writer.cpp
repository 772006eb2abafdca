/*
 * Appends a record to a byte vector as a self-describing stream: definitions of the types
 * reachable from it, then one message with the value. Write gets the definitions from PlanOf,
 * which has Definer number the types, emit their definitions and keep the bytes in the type's plan
 * slot, so later calls only copy them. Encoder then walks the value by the same Type tables,
 * skipping zero fields. Numbering must finish before emitting, since a definition may cite a type
 * defined after it.
 */
#include "recordstream/writer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "base/format.h"
#include "recordstream/limits.h"
#include "recordstream/primitives.h"

namespace recordstream {
namespace {

// Returns 0 for kinds without a fixed number: records, lists, arrays and maps get theirs from
// Definer, and a pointer uses its target's.
int64_t FixedNumber(Kind k) {
  switch (k) {
    case Kind::Bool: return kBool;
    case Kind::Int: return kInt;
    case Kind::Uint: return kUint;
    case Kind::Float: return kFloat;
    case Kind::Bytes: return kBytes;
    case Kind::String: return kString;
    default: return 0;
  }
}

// Numbers and writes the definitions reachable from one top type.
class Definer {
 public:
  // A record is numbered before its fields, so the top type gets kFirstDefined and a record that
  // contains itself is found on the second visit, which ends the recursion. Lists, arrays and maps
  // are numbered after their elements: for rstest.Tree the order starts Tree, Leaf, []rstest.Leaf.
  // On false, error says why.
  bool Number(const Type& t, bool via_map, int depth) {
    if (depth > kMaxDepth) return Fail("types nest deeper than " + std::to_string(kMaxDepth));
    if (FixedNumber(t.kind) != 0) return true;
    if (t.kind == Kind::Pointer) return Number(t.elem(), via_map, depth + 1);
    if (Find(t) != 0) return true;
    switch (t.kind) {
      case Kind::Record:
        if (!t.problem.empty()) return Fail(t.problem);
        // A record first met as a map's key or element is defined without a name; one already
        // numbered keeps the name it has. In MapFile, ExtTile is reached only through Ext and goes
        // unnamed, while Tree's Leaf is named through Top before ByName is visited.
        Add(t, via_map ? "" : t.short_name);
        for (const Field& f : t.fields) {
          if (std::string why = detail::FieldProblem(t, f); !why.empty()) return Fail(why);
          if (!Number(f.type(), false, depth + 1)) return false;
        }
        return true;
      case Kind::List:
      case Kind::Array:
        if (!Number(t.elem(), false, depth + 1)) return false;
        Add(t, t.name);
        return true;
      case Kind::Map:
        if (!Number(t.key(), true, depth + 1) || !Number(t.elem(), true, depth + 1)) return false;
        Add(t, t.name);
        return true;
      default:
        return Fail("type " + t.name + " cannot travel");
    }
  }

  // Depth-first, each type before the types inside it.
  void Emit(const Type& t) {
    if (FixedNumber(t.kind) != 0) return;
    if (t.kind == Kind::Pointer) return Emit(t.elem());
    // Number must have succeeded first, so the type has an entry. The reference stays valid
    // through the recursion because emitting adds no entries.
    Entry& e = ids_[Index(t)];
    if (e.emitted) return;
    // Set before descending, or a record that contains itself would be emitted without end.
    e.emitted = true;
    WriteDefinition(t, e);
    switch (t.kind) {
      case Kind::Record:
        for (const Field& f : t.fields) Emit(f.type());
        break;
      case Kind::List:
      case Kind::Array: Emit(t.elem()); break;
      case Kind::Map:
        Emit(t.key());
        Emit(t.elem());
        break;
      default: break;
    }
  }

  std::vector<uint8_t> out;
  std::string error;

 private:
  // Entries are matched by the address of the Type, not by its spelling, so a Named copy gets its
  // own number and definition.
  struct Entry {
    const Type* type;
    int64_t id;
    std::string name;
    bool emitted = false;
  };

  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }
  void Add(const Type& t, std::string name) {
    ids_.push_back(Entry{&t, next_++, std::move(name)});
  }
  size_t Index(const Type& t) const {
    for (size_t i = 0; i < ids_.size(); i++) {
      if (ids_[i].type == &t) return i;
    }
    return ids_.size();
  }
  int64_t Find(const Type& t) const {
    size_t i = Index(t);
    return i < ids_.size() ? ids_[i].id : 0;
  }
  // A pointer has no number of its own: a field of optional, unique_ptr or shared_ptr type cites
  // the number of what it points to.
  int64_t NumberOf(const Type& t) const {
    if (int64_t n = FixedNumber(t.kind)) return n;
    if (t.kind == Kind::Pointer) return NumberOf(t.elem());
    return Find(t);
  }

  // Common part: 0 name, 1 number.
  void Common(const Entry& e) {
    // Opens the common part as field 0 of the definition. A named type then gives gap 1, name, gap
    // 1, number; an unnamed one skips the name with gap 2. The zero closes the part.
    PutUint(body_, 1);
    if (!e.name.empty()) {
      PutUint(body_, 1);
      PutString(body_, e.name);
      PutUint(body_, 1);
    } else {
      PutUint(body_, 2);
    }
    PutInt(body_, e.id);
    body_.push_back(0);
  }

  // A definition message: count, -number, then the definition record, whose field 0 is an array,
  // 1 a list, 2 a record and 3 a map definition.
  void WriteDefinition(const Type& t, const Entry& e) {
    body_.clear();
    // The minus sign marks a definition; the value message carries its type's number as a positive
    // one.
    PutInt(body_, -e.id);
    // The first number in each case is the chosen field's index plus one, being the gap from the
    // record's start: array 0 gives 1, map 3 gives 4.
    switch (t.kind) {
      case Kind::Array:
        PutUint(body_, 1);
        Common(e);
        PutUint(body_, 1);
        PutInt(body_, NumberOf(t.elem()));
        if (t.length != 0) {
          PutUint(body_, 1);
          PutInt(body_, static_cast<int64_t>(t.length));
        }
        break;
      case Kind::List:
        PutUint(body_, 2);
        Common(e);
        PutUint(body_, 1);
        PutInt(body_, NumberOf(t.elem()));
        break;
      case Kind::Record:
        PutUint(body_, 3);
        Common(e);
        if (!t.fields.empty()) {
          PutUint(body_, 1);
          PutUint(body_, t.fields.size());
          for (const Field& f : t.fields) {
            PutUint(body_, 1);
            PutString(body_, f.name);
            PutUint(body_, 1);
            PutInt(body_, NumberOf(f.type()));
            body_.push_back(0);
          }
        }
        break;
      case Kind::Map:
        PutUint(body_, 4);
        Common(e);
        PutUint(body_, 1);
        PutInt(body_, NumberOf(t.key()));
        PutUint(body_, 1);
        PutInt(body_, NumberOf(t.elem()));
        break;
      default: break;
    }
    body_.push_back(0);  // ends the array, list, record or map definition
    body_.push_back(0);  // ends the definition record
    PutUint(out, body_.size());
    out.insert(out.end(), body_.begin(), body_.end());
  }

  std::vector<Entry> ids_;
  std::vector<uint8_t> body_;
  int64_t next_ = kFirstDefined;
};

// The slot is filled once even when several threads write the same type at the same time, and is
// only read afterwards. A failure is kept too, so later writes of that type report the same error.
const detail::PlanSlot& PlanOf(const Type& t) {
  detail::PlanSlot& slot = *t.plan;
  std::call_once(slot.once, [&] {
    Definer d;
    if (d.Number(t, false, 0)) {
      d.Emit(t);
      slot.defs = std::move(d.out);
    } else {
      slot.error = "recordstream: " + d.error;
    }
  });
  return slot;
}

int64_t LoadInt(const void* p, uint8_t width) {
  switch (width) {
    case 1: { int8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { int16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, p, 4); return v; }
    default: { int64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

uint64_t LoadUint(const void* p, uint8_t width) {
  switch (width) {
    case 1: { uint8_t v; std::memcpy(&v, p, 1); return v; }
    case 2: { uint16_t v; std::memcpy(&v, p, 2); return v; }
    case 4: { uint32_t v; std::memcpy(&v, p, 4); return v; }
    default: { uint64_t v; std::memcpy(&v, p, 8); return v; }
  }
}

// Fields left out of a record: zero numbers, false, empty texts, byte lists and lists, empty
// (absent) maps and absent pointers. Records and arrays are always written.
bool Omitted(const Type& t, const void* p);

// What a present pointer leaves out: its pointee's zero, except that a present map is written
// even when empty.
bool OmittedPointee(const Type& t, const void* p) {
  if (t.kind == Kind::Map) return false;
  if (t.kind == Kind::Pointer) {
    const void* q = t.ptr->get(p);
    return q == nullptr || OmittedPointee(t.elem(), q);
  }
  return Omitted(t, p);
}

bool Omitted(const Type& t, const void* p) {
  switch (t.kind) {
    case Kind::Bool: return !*static_cast<const bool*>(p);
    case Kind::Int:
    // Only a test for zero, so reading a signed value as unsigned is harmless: an int8 of -1 reads
    // as 255.
    case Kind::Uint: return LoadUint(p, t.width) == 0;
    case Kind::Float:
      // Negative zero compares equal to zero and is left out; NaN does not and is written.
      return t.width == 4 ? *static_cast<const float*>(p) == 0.0f
                          : *static_cast<const double*>(p) == 0.0;
    case Kind::String: return static_cast<const std::string*>(p)->empty();
    case Kind::Bytes: return static_cast<const std::vector<uint8_t>*>(p)->empty();
    case Kind::List: return t.seq->size(p) == 0;
    case Kind::Map: return t.map->size(p) == 0;
    case Kind::Pointer: {
      const void* q = t.ptr->get(p);
      return q == nullptr || OmittedPointee(t.elem(), q);
    }
    case Kind::Record:
    case Kind::Array: return false;
  }
  return false;
}

class Encoder {
 public:
  explicit Encoder(std::vector<uint8_t>& out) : out_(out) {}

  bool Record(const Type& t, const char* rec, int depth) {
    if (!t.problem.empty()) return Fail(t.problem);
    size_t last = 0;  // field number plus one of the last field written
    for (size_t i = 0; i < t.fields.size(); i++) {
      const Field& f = t.fields[i];
      const void* p = rec + f.offset;
      const Type& ft = f.type();
      if (Omitted(ft, p)) continue;
      // Fields are sent as gaps, so skipped ones cost nothing: with fields 0 and 2 written, the
      // gaps are 1 and 3 - 1 = 2. A gap is at least 1, which leaves 0 free to end the record.
      PutUint(out_, i + 1 - last);
      last = i + 1;
      if (!Value(ft, p, depth + 1)) return false;
    }
    out_.push_back(0);
    return true;
  }

  // A list of unsigned numbers (a map's tile grid holds millions) in one loop, a few thousand
  // at a time into the output's own storage.
  void PutUints(const char* data, size_t n, uint8_t width) {
    constexpr size_t kStep = 4096;
    constexpr size_t kMostBytes = 9;
    for (size_t i = 0; i < n; i += kStep) {
      const size_t k = std::min(kStep, n - i);
      const size_t at = out_.size();
      // Makes room for the longest encoding of each number, at most 4096 * 9 = 36864 bytes, then
      // cuts back to what was used. The write pointer is taken after the resize, which may move
      // the storage.
      out_.resize(at + k * kMostBytes);
      uint8_t* w = out_.data() + at;
      for (size_t j = 0; j < k; j++) w += EncodeUint(LoadUint(data + (i + j) * width, width), w);
      out_.resize(static_cast<size_t>(w - out_.data()));
    }
  }

  bool Value(const Type& t, const void* p, int depth) {
    if (depth > kMaxDepth) return Fail("values nest deeper than " + std::to_string(kMaxDepth));
    switch (t.kind) {
      case Kind::Bool: PutUint(out_, *static_cast<const bool*>(p) ? 1 : 0); return true;
      case Kind::Int: PutInt(out_, LoadInt(p, t.width)); return true;
      case Kind::Uint: PutUint(out_, LoadUint(p, t.width)); return true;
      case Kind::Float:
        PutFloat(out_, t.width == 4 ? double{*static_cast<const float*>(p)}
                                    : *static_cast<const double*>(p));
        return true;
      case Kind::String: PutString(out_, *static_cast<const std::string*>(p)); return true;
      case Kind::Bytes: {
        const auto& b = *static_cast<const std::vector<uint8_t>*>(p);
        PutUint(out_, b.size());
        out_.insert(out_.end(), b.begin(), b.end());
        return true;
      }
      case Kind::Record: return Record(t, static_cast<const char*>(p), depth);
      case Kind::List:
      case Kind::Array: {
        size_t n = t.seq->size(p);
        const char* data = static_cast<const char*>(t.seq->data(p));
        const Type& et = t.elem();
        // Zero elements are written, unlike zero fields, since an element is known only by its
        // position.
        PutUint(out_, n);
        if (et.kind == Kind::Uint && t.seq->elem_size == et.width) {
          PutUints(data, n, et.width);
          return true;
        }
        for (size_t i = 0; i < n; i++) {
          if (!Value(et, data + i * t.seq->elem_size, depth + 1)) return false;
        }
        return true;
      }
      case Kind::Map: {
        PutUint(out_, t.map->size(p));
        // The map's operations take a plain function pointer, which cannot capture, so the state
        // goes through ctx. A failed key or element returns false and stops the walk.
        struct Ctx {
          Encoder* e;
          const Type* t;
          int depth;
        } ctx{this, &t, depth};
        return t.map->each(p, &ctx, [](void* c, const void* k, const void* v) {
          auto* x = static_cast<Ctx*>(c);
          return x->e->Value(x->t->key(), k, x->depth + 1) &&
                 x->e->Value(x->t->elem(), v, x->depth + 1);
        });
      }
      case Kind::Pointer: {
        const void* q = t.ptr->get(p);
        // Fields skip absent pointers before getting here; an element cannot be absent.
        if (q == nullptr) return Fail("absent pointer in a list, array or map of " + t.name);
        // Keeps the same depth because a pointer leaves no mark on the stream. A chain through
        // Tree::Next still gains one level per record, so a long one fails at kMaxDepth.
        return Value(t.elem(), q, depth);
      }
    }
    return Fail("type " + t.name + " cannot travel");
  }

  std::string error;

 private:
  bool Fail(std::string why) {
    error = std::move(why);
    return false;
  }

  std::vector<uint8_t>& out_;
};

}  // namespace

// The caller must pass a rec that points to the C++ type t describes; the field offsets are
// applied to it unchecked. The stream is appended, and on failure out returns to its former
// length.
base::Status Write(const Type& t, const void* rec, std::vector<uint8_t>& out) {
  if (t.kind != Kind::Record) {
    return base::Error("recordstream: the top value must be a record, not " + t.name);
  }
  const detail::PlanSlot& plan = PlanOf(t);
  if (!plan.error.empty()) return base::Error(plan.error);
  size_t start = out.size();
  out.insert(out.end(), plan.defs.begin(), plan.defs.end());

  // The value message: its count goes first, so leave room for the longest count and close the
  // gap once the body's length is known.
  constexpr size_t kRoom = 9;
  size_t head = out.size();
  out.resize(head + kRoom);
  PutInt(out, kFirstDefined);  // the top type is always the first defined
  Encoder enc(out);
  if (!enc.Record(t, static_cast<const char*>(rec), 0)) {
    out.resize(start);
    return base::Error("recordstream: " + enc.error);
  }
  size_t body = out.size() - head - kRoom;
  uint8_t count[kRoom];
  size_t n = EncodeUint(body, count);
  // The ranges can overlap, hence memmove. With a one-byte count the body slides down eight bytes,
  // and the resize below drops the eight left at the end.
  std::memmove(out.data() + head + n, out.data() + head + kRoom, body);
  std::memcpy(out.data() + head, count, n);
  out.resize(head + n + body);
  return base::Ok();
}

}  // namespace recordstream
