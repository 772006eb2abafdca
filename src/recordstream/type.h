// Wire descriptions of C++ types. C++ has no reflection, so each record that travels declares one
// field table beside its struct, in declared order (which is the wire order):
//
//   struct TilePos { int64_t X = 0; int64_t Y = 0; };
//   VEXAL_WIRE_RECORD(TilePos, "maps.TilePos", {"X", &TilePos::X}, {"Y", &TilePos::Y})
//
// A field that outside input could inflate names its bound as a last argument:
// {"Events", &World::Events, recordstream::MaxCount(16384)}.
//
// The macro defines WireType(const TilePos*), found by argument-dependent lookup, so it must sit in
// the struct's own namespace. Numbers, strings, bools, std::vector (std::vector<uint8_t> is a byte
// list), std::array, std::map and pointers (std::optional, std::unique_ptr, std::shared_ptr) are
// described here; enums travel as their underlying integer. Tables are built once per type and
// never destroyed: threads that outlive main (a connection's writers and readers) read them while
// the process ends, so every table here is made with new and kept (`static const Type& t = *new`).
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace recordstream {

enum class Kind : uint8_t { Bool, Int, Uint, Float, String, Bytes, Record, List, Array, Map, Pointer };

struct Type;
using TypeFn = const Type& (*)();

template <class T>
const Type& TypeOf();

namespace detail {
// One default-made object per record type, used to find member offsets.
template <class C>
const C& Probe() {
  static const C& probe = *new C{};
  return probe;
}
template <class C, class M>
size_t OffsetOf(M C::*member) {
  const C& p = Probe<C>();
  return static_cast<size_t>(reinterpret_cast<const char*>(&(p.*member)) -
                             reinterpret_cast<const char*>(&p));
}
}  // namespace detail

// What one field's value may hold, checked as the reader meets it, before the bytes behind it are
// read: at most count elements (of a list or map) or bytes (of a string or byte list), and at most
// held bytes of memory for everything decoded beneath it. Unset parts leave the decode's limits.
struct Bound {
  uint64_t count = UINT64_MAX;
  uint64_t held = UINT64_MAX;
};
inline constexpr Bound MaxCount(uint64_t n) { return {.count = n}; }
inline constexpr Bound MaxHeld(uint64_t bytes) { return {.held = bytes}; }

// One entry of a record's field table. The wire name is given explicitly (it is what peers match
// on); the optional third argument replaces the member's default wire type, for example to spell a
// map "map[maps.TileType]maps.ExtTile" when TileType is a plain alias (see Named).
struct Field {
  std::string_view name;
  size_t offset = 0;
  TypeFn type = nullptr;
  TypeFn natural = nullptr;     // the member's own type, which an override must lay out alike
  const void* owner = nullptr;  // the record type the member belongs to
  Bound bound;

  template <class C, class M>
  Field(std::string_view n, M C::*member, Bound b = {})
      : name(n),
        offset(detail::OffsetOf(member)),
        type(&TypeOf<M>),
        natural(&TypeOf<M>),
        owner(&detail::Probe<C>()),
        bound(b) {}
  template <class C, class M>
  Field(std::string_view n, M C::*member, TypeFn t, Bound b = {})
      : name(n),
        offset(detail::OffsetOf(member)),
        type(t),
        natural(&TypeOf<M>),
        owner(&detail::Probe<C>()),
        bound(b) {}
};

// Lists and arrays: contiguous elements of elem_size bytes.
struct SeqOps {
  size_t (*size)(const void* seq);
  const void* (*data)(const void* seq);
  // Lists only: empty the list; append one default element and return it. A reader grows a list
  // as its elements arrive, never from the count a stream claims.
  void (*clear)(void* seq);
  void* (*append)(void* seq);
  void* (*mut_data)(void* seq);
  size_t elem_size;
};

struct MapOps {
  size_t (*size)(const void* map);
  void (*clear)(void* map);
  // Calls fn for every entry in key order; stops at the first false.
  bool (*each)(const void* map, void* ctx, bool (*fn)(void* ctx, const void* key, const void* elem));
  // Makes a default key and element, lets fill decode them, then stores the entry.
  bool (*add)(void* map, void* ctx, bool (*fill)(void* ctx, void* key, void* elem));
};

struct PointerOps {
  const void* (*get)(const void* ptr);  // null when absent
  void* (*make)(void* ptr);             // makes it present with a default pointee
  bool heap;                            // the pointee is allocated apart from the pointer
};

namespace detail {
// The definitions of a stream whose top record is this type, built on first use.
struct PlanSlot {
  std::once_flag once;
  std::vector<uint8_t> defs;
  std::string error;
};
}  // namespace detail

struct Type {
  Kind kind = Kind::Bool;
  uint8_t width = 0;  // bytes of an integer or float
  size_t size = 0;    // sizeof the C++ value: what a reader counts for each element it makes
  std::string name;   // spelling in list, array and map names: "maps.Placement", "[]uint16"
  TypeFn elem = nullptr;  // lists, arrays, maps, pointers
  TypeFn key = nullptr;   // maps
  size_t length = 0;      // arrays
  const SeqOps* seq = nullptr;
  const MapOps* map = nullptr;
  const PointerOps* ptr = nullptr;
  // Records.
  std::string short_name;  // the name in its definition: "Placement"
  std::vector<Field> fields;
  std::string problem;  // why the table cannot travel, empty when it can
  std::shared_ptr<detail::PlanSlot> plan = std::make_shared<detail::PlanSlot>();
};

namespace detail {
Type MakeRecord(std::string_view qualified_name, std::initializer_list<Field> fields,
                const void* owner, size_t size);
Type MakeScalar(Kind kind, uint8_t width, std::string_view name, size_t size);
std::string IntName(bool is_signed, size_t width);
// Why field f of record r cannot travel (its override describes another C++ type), or empty.
std::string FieldProblem(const Type& r, const Field& f);
}  // namespace detail

// The description of record C with its fields in wire order.
template <class C>
Type Record(std::string_view qualified_name, std::initializer_list<Field> fields) {
  static_assert(std::is_class_v<C> && std::is_default_constructible_v<C>);
  return detail::MakeRecord(qualified_name, fields, &detail::Probe<C>(), sizeof(C));
}

// T's description under another spelling; a distinct type in the stream.
template <class T>
Type Named(std::string_view name) {
  Type t = TypeOf<T>();
  t.name = std::string(name);
  t.plan = std::make_shared<detail::PlanSlot>();
  return t;
}

namespace detail {

template <class T>
struct Builtin {
  static_assert(sizeof(T) == 0,
                "this type cannot travel in a record stream: declare its WireType (see type.h)");
};

template <>
struct Builtin<bool> {
  static const Type& Get() {
    static const Type& t = *new Type(MakeScalar(Kind::Bool, 1, "bool", sizeof(bool)));
    return t;
  }
};

template <class T>
  requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
struct Builtin<T> {
  static const Type& Get() {
    static const Type& t = *new Type(MakeScalar(std::is_signed_v<T> ? Kind::Int : Kind::Uint,
                                                sizeof(T), IntName(std::is_signed_v<T>, sizeof(T)),
                                                sizeof(T)));
    return t;
  }
};

template <class T>
  requires std::is_enum_v<T>
struct Builtin<T> {
  static const Type& Get() { return TypeOf<std::underlying_type_t<T>>(); }
};

template <>
struct Builtin<double> {
  static const Type& Get() {
    static const Type& t = *new Type(MakeScalar(Kind::Float, 8, "float64", sizeof(double)));
    return t;
  }
};

template <>
struct Builtin<float> {
  static const Type& Get() {
    static const Type& t = *new Type(MakeScalar(Kind::Float, 4, "float32", sizeof(float)));
    return t;
  }
};

template <>
struct Builtin<std::string> {
  static const Type& Get() {
    static const Type& t = *new Type(MakeScalar(Kind::String, 0, "string", sizeof(std::string)));
    return t;
  }
};

template <>
struct Builtin<std::vector<uint8_t>> {
  static const Type& Get() {
    static const Type& t =
        *new Type(MakeScalar(Kind::Bytes, 0, "[]uint8", sizeof(std::vector<uint8_t>)));
    return t;
  }
};

template <class T>
struct Builtin<std::vector<T>> {
  static_assert(!std::is_same_v<T, bool>, "use std::vector<uint8_t> or std::array for flags");
  using V = std::vector<T>;
  static constexpr SeqOps ops = {
      [](const void* s) { return static_cast<const V*>(s)->size(); },
      [](const void* s) -> const void* { return static_cast<const V*>(s)->data(); },
      [](void* s) { static_cast<V*>(s)->clear(); },
      [](void* s) -> void* { return &static_cast<V*>(s)->emplace_back(); },
      [](void* s) -> void* { return static_cast<V*>(s)->data(); },
      sizeof(T),
  };
  static const Type& Get() {
    static const Type& t = *new Type([] {
      Type r;
      r.kind = Kind::List;
      r.size = sizeof(V);
      r.name = "[]" + TypeOf<T>().name;
      r.elem = &TypeOf<T>;
      r.seq = &ops;
      return r;
    }());
    return t;
  }
};

template <class T, size_t N>
struct Builtin<std::array<T, N>> {
  using A = std::array<T, N>;
  static constexpr SeqOps ops = {
      [](const void*) { return N; },
      [](const void* s) -> const void* { return static_cast<const A*>(s)->data(); },
      [](void*) {},
      [](void*) -> void* { return nullptr; },
      [](void* s) -> void* { return static_cast<A*>(s)->data(); },
      sizeof(T),
  };
  static const Type& Get() {
    static const Type& t = *new Type([] {
      Type r;
      r.kind = Kind::Array;
      r.size = sizeof(A);
      r.name = "[" + std::to_string(N) + "]" + TypeOf<T>().name;
      r.elem = &TypeOf<T>;
      r.length = N;
      r.seq = &ops;
      return r;
    }());
    return t;
  }
};

template <class K, class V>
struct Builtin<std::map<K, V>> {
  using M = std::map<K, V>;
  static constexpr MapOps ops = {
      [](const void* m) { return static_cast<const M*>(m)->size(); },
      [](void* m) { static_cast<M*>(m)->clear(); },
      [](const void* m, void* ctx, bool (*fn)(void*, const void*, const void*)) {
        for (const auto& [k, v] : *static_cast<const M*>(m)) {
          if (!fn(ctx, &k, &v)) return false;
        }
        return true;
      },
      [](void* m, void* ctx, bool (*fill)(void*, void*, void*)) {
        K k{};
        V v{};
        if (!fill(ctx, &k, &v)) return false;
        static_cast<M*>(m)->insert_or_assign(std::move(k), std::move(v));
        return true;
      },
  };
  static const Type& Get() {
    static const Type& t = *new Type([] {
      Type r;
      r.kind = Kind::Map;
      r.size = sizeof(M);
      r.name = "map[" + TypeOf<K>().name + "]" + TypeOf<V>().name;
      r.key = &TypeOf<K>;
      r.elem = &TypeOf<V>;
      r.map = &ops;
      return r;
    }());
    return t;
  }
};

template <class P, class T>
const Type& PointerType() {
  static const Type& t = *new Type([] {
    Type r;
    r.kind = Kind::Pointer;
    r.size = sizeof(P);
    r.name = "*" + TypeOf<T>().name;
    r.elem = &TypeOf<T>;
    r.ptr = &P::ops;
    return r;
  }());
  return t;
}

template <class T>
struct Builtin<std::optional<T>> {
  using P = std::optional<T>;
  static constexpr PointerOps ops = {
      [](const void* p) -> const void* {
        const P& o = *static_cast<const P*>(p);
        return o ? &*o : nullptr;
      },
      [](void* p) -> void* { return &static_cast<P*>(p)->emplace(); },
      false,
  };
  static const Type& Get() { return PointerType<Builtin, T>(); }
};

template <class T>
struct Builtin<std::unique_ptr<T>> {
  using P = std::unique_ptr<T>;
  static constexpr PointerOps ops = {
      [](const void* p) -> const void* { return static_cast<const P*>(p)->get(); },
      [](void* p) -> void* {
        P& u = *static_cast<P*>(p);
        u = std::make_unique<T>();
        return u.get();
      },
      true,
  };
  static const Type& Get() { return PointerType<Builtin, T>(); }
};

template <class T>
struct Builtin<std::shared_ptr<T>> {
  using P = std::shared_ptr<T>;
  static constexpr PointerOps ops = {
      [](const void* p) -> const void* { return static_cast<const P*>(p)->get(); },
      [](void* p) -> void* {
        P& s = *static_cast<P*>(p);
        s = std::make_shared<T>();
        return s.get();
      },
      true,
  };
  static const Type& Get() { return PointerType<Builtin, T>(); }
};

template <class T>
concept HasWireType = requires(const T* p) {
  { WireType(p) } -> std::same_as<const Type&>;
};

}  // namespace detail

// The wire description of T: its own WireType when it declares one, else the built-in one.
template <class T>
const Type& TypeOf() {
  if constexpr (detail::HasWireType<T>) {
    return WireType(static_cast<const T*>(nullptr));
  } else {
    return detail::Builtin<T>::Get();
  }
}

}  // namespace recordstream

// Declares T's field table; place it in T's namespace. Each field is {"WireName", &T::Member}.
#define VEXAL_WIRE_RECORD(T, qualified_name, ...)                                              \
  inline const ::recordstream::Type& WireType(const T*) {                                      \
    static const ::recordstream::Type& wire_type = *new ::recordstream::Type(                 \
        ::recordstream::Record<T>(qualified_name, {__VA_ARGS__}));                              \
    return wire_type;                                                                          \
  }
