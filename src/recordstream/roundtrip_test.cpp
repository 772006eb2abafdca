/*
 * Encodes local records, decodes the bytes again and compares, pinning both what a stream keeps
 * and what it drops. Several small records are registered under the wire name of Leaf or Tree but
 * with other fields, so bytes written from one type can be read into another; that is how
 * skipping, width checks and kind checks are reached without building streams by hand. The later
 * tests use field tables that are refused, and check what a write does to a buffer that already
 * holds bytes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "recordstream/reader.h"
#include "recordstream/test_records.h"
#include "recordstream/writer.h"

namespace recordstream {
namespace {

using rstest::Leaf;
using rstest::Tree;

// Returns a value, so failures are recorded with EXPECT: the ASSERT macros only work in functions
// returning void. T may be move-only, as Tree is through its unique_ptr.
template <class T>
T RoundTrip(const T& in) {
  auto bytes = Encode(in);
  EXPECT_TRUE(bytes.ok()) << bytes.error().Text();
  T out{};
  base::Status st = DecodeInto(std::span<const uint8_t>(*bytes), out);
  EXPECT_TRUE(st.ok()) << st.error().Text();
  return out;
}

// Floats are compared with ==, so 0.0 and -0.0 count as the same here; a test that cares about the
// sign has to look at the sign bit itself.
bool Same(const Leaf& a, const Leaf& b) {
  return a.I8 == b.I8 && a.I32 == b.I32 && a.I64 == b.I64 && a.U8 == b.U8 && a.U64 == b.U64 &&
         a.F == b.F && a.F32 == b.F32 && a.B == b.B && a.S == b.S;
}

// Each field is non-zero, so one lost on the way shows up as a zero. The integers sit at an end of
// their range, F is far beyond what a float could hold, and 3.25 is exact in a float, so plain
// equality works.
Leaf Full() {
  Leaf l;
  l.I8 = -128;
  l.I32 = INT32_MIN;
  l.I64 = INT64_MIN;
  l.U8 = 255;
  l.U64 = UINT64_MAX;
  l.F = -1.5e300;
  l.F32 = 3.25f;
  l.B = true;
  l.S = "héllo";
  return l;
}

TEST(RoundTrip, EveryKindNestedAndExtremeValues) {
  Tree t;
  t.Top = Full();
  // The all-zero Leaf must still take its place in the list; were it dropped, Full() would arrive
  // at index 0.
  t.Leaves = {Leaf{}, Full()};
  t.Opt = Full();
  t.Next = std::make_unique<Tree>();
  t.Next->Words = {"", "a", ""};  // zero elements travel inside lists
  t.Next->Next = std::make_unique<Tree>();
  t.Shared = std::make_shared<Leaf>(Full());
  t.Arr = {-1, 0, 32767};
  // Only the second element is set, so a reader that lost track of positions would put it in
  // Pair[0].
  t.Pair[1] = Full();
  t.ByName["b"] = Full();
  t.ByName["a"] = Leaf{};
  // The largest uint16 key, and an entry whose key and value are both zero, which must survive as
  // an entry.
  t.Codes = std::map<uint16_t, int32_t>{{65535, -7}, {0, 0}};
  t.Raw = {0, 1, 255};
  t.Grid = {{}, {1, 2, 3}};
  t.Lists["x"] = {-1, 1};
  t.Tint = rstest::Color::Blue;

  Tree r = RoundTrip(t);
  EXPECT_TRUE(Same(r.Top, t.Top));
  ASSERT_EQ(r.Leaves.size(), 2u);
  EXPECT_TRUE(Same(r.Leaves[0], Leaf{}));
  EXPECT_TRUE(Same(r.Leaves[1], t.Leaves[1]));
  ASSERT_TRUE(r.Opt.has_value());
  EXPECT_TRUE(Same(*r.Opt, *t.Opt));
  ASSERT_TRUE(r.Next && r.Next->Next);
  EXPECT_EQ(r.Next->Words, t.Next->Words);
  EXPECT_FALSE(r.Next->Next->Next);
  ASSERT_TRUE(r.Shared);
  EXPECT_TRUE(Same(*r.Shared, *t.Shared));
  EXPECT_EQ(r.Arr, t.Arr);
  EXPECT_TRUE(Same(r.Pair[0], Leaf{}));
  EXPECT_TRUE(Same(r.Pair[1], t.Pair[1]));
  // Checked before operator[] is used, since that adds a missing key. The size also shows that the
  // all-zero entry "a" travelled.
  ASSERT_EQ(r.ByName.size(), 2u);
  EXPECT_TRUE(Same(r.ByName["b"], t.ByName["b"]));
  EXPECT_EQ(r.Codes, t.Codes);
  EXPECT_EQ(r.Raw, t.Raw);
  EXPECT_EQ(r.Grid, t.Grid);
  EXPECT_EQ(r.Lists, t.Lists);
  EXPECT_EQ(r.Tint, rstest::Color::Blue);
}

TEST(RoundTrip, PresenceIsKept) {
  // Present pointers to all-zero records and present empty maps travel; absent ones stay absent.
  Tree t;
  t.Opt = Leaf{};
  t.Next = std::make_unique<Tree>();
  t.Codes.emplace();
  Tree r = RoundTrip(t);
  EXPECT_TRUE(r.Opt.has_value());
  EXPECT_TRUE(r.Next != nullptr);
  ASSERT_TRUE(r.Codes.has_value());
  EXPECT_TRUE(r.Codes->empty());
  EXPECT_FALSE(r.Shared);
  // Presence is kept level by level: Next itself arrived, while the pointers never set inside it
  // stay absent.
  EXPECT_FALSE(r.Next->Opt.has_value());
  EXPECT_FALSE(r.Next->Codes.has_value());

  Tree none = RoundTrip(Tree{});
  EXPECT_FALSE(none.Opt.has_value() || none.Next || none.Shared || none.Codes.has_value());
}

TEST(RoundTrip, NegativeZeroIsOmittedAndReadsAsPositive) {
  Leaf l;
  l.F = -0.0;
  l.F32 = -0.0f;
  auto bytes = Encode(l);
  ASSERT_TRUE(bytes.ok());
  // As a signed number 64 is sent as 128, too large for a single byte, so it is written 0xFF 0x80.
  // Had F or F32 been sent, its bytes would stand between that 0x80 and the closing 0.
  EXPECT_EQ(bytes->back(), 0);
  EXPECT_EQ((*bytes)[bytes->size() - 2], 0x80);  // value message: type 64 then an empty record
  Leaf r = RoundTrip(l);
  EXPECT_FALSE(std::signbit(r.F));
  EXPECT_FALSE(std::signbit(r.F32));
}

// A newer peer's record with extra fields, in another order, and an older one lacking some.
struct Wide {
  std::string S;
  std::vector<Leaf> Extra;
  std::map<int64_t, std::string> More;
  int64_t I64 = 0;
  std::array<double, 2> Pair{};
  bool B = false;
};
// I64 follows Extra and More, and B follows Pair. A Leaf has none of those three, so I64 and B
// read correctly only if skipping consumes exactly the bytes of each unknown value.
VEXAL_WIRE_RECORD(Wide, "rstest.Leaf", {"S", &Wide::S}, {"Extra", &Wide::Extra},
                  {"More", &Wide::More}, {"I64", &Wide::I64}, {"Pair", &Wide::Pair},
                  {"B", &Wide::B})

TEST(RoundTrip, MatchesFieldsByNameSkippingUnknownOnes) {
  Wide w;
  w.S = "kept";
  w.Extra = {Full(), Full()};
  w.More = {{-5, "x"}};
  w.I64 = -77;
  w.Pair = {1, 2};
  w.B = true;
  auto bytes = Encode(w);
  ASSERT_TRUE(bytes.ok());
  auto leaf = Decode<Leaf>(*bytes);
  ASSERT_TRUE(leaf.ok()) << leaf.error().Text();
  EXPECT_EQ(leaf->S, "kept");
  EXPECT_EQ(leaf->I64, -77);
  EXPECT_TRUE(leaf->B);
  EXPECT_EQ(leaf->U64, 0u);  // missing in the stream: left zero

  // The other direction: Wide lacks most of Leaf's fields, and its own Extra and Pair are not in
  // the stream.
  Leaf l = Full();
  auto back = Encode(l);
  ASSERT_TRUE(back.ok());
  auto wide = Decode<Wide>(*back);
  ASSERT_TRUE(wide.ok()) << wide.error().Text();
  EXPECT_EQ(wide->S, l.S);
  EXPECT_EQ(wide->I64, l.I64);
  EXPECT_TRUE(wide->Extra.empty());
  EXPECT_EQ(wide->Pair[0], 0.0);
}

// Widths: a value that does not fit the local field is refused, one that does is taken.
struct Narrow {
  int8_t I64 = 0;
  uint16_t U64 = 0;
  float F = 0;
};
VEXAL_WIRE_RECORD(Narrow, "rstest.Leaf", {"I64", &Narrow::I64}, {"U64", &Narrow::U64},
                  {"F", &Narrow::F})

TEST(RoundTrip, WidthsAreChecked) {
  struct Case {
    int64_t i;
    uint64_t u;
    double f;
    const char* error;  // null: reads
  };
  // Each refused row has one value out of range, so the error can only come from that field. 1e38
  // is below the largest float, about 3.4e38, and 1e39 is above it; infinity is taken, because a
  // float can represent it.
  for (const Case& c : std::vector<Case>{
           {-128, 65535, 1e38, nullptr},
           {127, 0, -INFINITY, nullptr},
           {128, 0, 0, "value 128 does not fit int8"},
           {-129, 0, 0, "value -129 does not fit int8"},
           {0, 65536, 0, "value 65536 does not fit uint16"},
           {0, 0, 1e39, "does not fit float32"},
       }) {
    Leaf l;
    l.I64 = c.i;
    l.U64 = c.u;
    l.F = c.f;
    auto bytes = Encode(l);
    ASSERT_TRUE(bytes.ok());
    auto n = Decode<Narrow>(*bytes);
    if (c.error == nullptr) {
      ASSERT_TRUE(n.ok()) << n.error().Text();
      EXPECT_EQ(n->I64, c.i);
      EXPECT_EQ(n->U64, c.u);
      // 1e38 has no exact float, so the expected value goes through the same narrowing.
      EXPECT_EQ(n->F, static_cast<float>(c.f));
    } else {
      ASSERT_FALSE(n.ok());
      EXPECT_NE(n.error().Text().find(c.error), std::string::npos) << n.error().Text();
    }
  }
}

// Kinds must match: a string on the wire does not fill a number, a list does not fill a map.
struct Clash {
  int64_t S = 0;
};
VEXAL_WIRE_RECORD(Clash, "rstest.Leaf", {"S", &Clash::S})
struct ClashMap {
  std::map<int64_t, int64_t> Leaves;
};
VEXAL_WIRE_RECORD(ClashMap, "rstest.Tree", {"Leaves", &ClashMap::Leaves})
struct ShortArray {
  std::array<int16_t, 2> Arr{};
};
VEXAL_WIRE_RECORD(ShortArray, "rstest.Tree", {"Arr", &ShortArray::Arr})

TEST(RoundTrip, KindMismatchesAreErrors) {
  Leaf l;
  l.S = "text";
  auto a = Encode(l);
  ASSERT_TRUE(a.ok());
  auto c = Decode<Clash>(*a);
  ASSERT_FALSE(c.ok());
  // The error names the record by its registered wire name, not by the C++ type Clash.
  EXPECT_EQ(c.error().Text(),
            "recordstream: field rstest.Leaf.S: wire string does not fit local signed integer int");

  Tree t;
  t.Leaves.resize(1);
  auto b = Encode(t);
  ASSERT_TRUE(b.ok());
  auto m = Decode<ClashMap>(*b);
  ASSERT_FALSE(m.ok());
  EXPECT_NE(m.error().Text().find("wire list does not fit local map"), std::string::npos);

  // Arr was left all zero in t, yet the length is still compared: 3 elements in Tree's member
  // against 2 here.
  auto s = Decode<ShortArray>(*b);
  ASSERT_FALSE(s.ok());
  EXPECT_NE(s.error().Text().find("array of 3 elements read into [2]int16"), std::string::npos)
      << s.error().Text();
}

// Tables that cannot travel are refused when used, in both directions.
struct Bad {
  int64_t lower = 0;
};
VEXAL_WIRE_RECORD(Bad, "rstest.Bad", {"lower", &Bad::lower})
struct Twice {
  int64_t A = 0, B = 0;
};
VEXAL_WIRE_RECORD(Twice, "rstest.Twice", {"A", &Twice::A}, {"A", &Twice::B})
struct HoldsBad {
  // Bad is reached only as an element type, so the check has to look inside lists.
  std::vector<Bad> List;
};
VEXAL_WIRE_RECORD(HoldsBad, "rstest.HoldsBad", {"List", &HoldsBad::List})
inline const Type& WrongOverride() {
  // Describes a list of int64_t, while the member it is attached to holds int32_t.
  static const Type t = Named<std::vector<int64_t>>("[]int");
  return t;
}
struct Overridden {
  std::vector<int32_t> List;
};
VEXAL_WIRE_RECORD(Overridden, "rstest.Overridden", {"List", &Overridden::List, &WrongOverride})
struct AbsentElement {
  std::vector<std::optional<int64_t>> List;
};
VEXAL_WIRE_RECORD(AbsentElement, "rstest.AbsentElement", {"List", &AbsentElement::List})

TEST(RoundTrip, WritingRefusesWhatCannotTravel) {
  auto a = Encode(Bad{});
  ASSERT_FALSE(a.ok());
  EXPECT_EQ(a.error().Text(), "recordstream: field \"lower\" of rstest.Bad is not public");
  auto b = Encode(Twice{});
  ASSERT_FALSE(b.ok());
  EXPECT_EQ(b.error().Text(), "recordstream: field \"A\" of rstest.Twice is listed twice");
  // The list is empty, so the refusal comes from the tables and not from a value being written.
  EXPECT_FALSE(Encode(HoldsBad{}).ok());
  auto o = Encode(Overridden{});
  ASSERT_FALSE(o.ok());
  EXPECT_EQ(o.error().Text(),
            "recordstream: field \"List\" of rstest.Overridden is given the type []int, which does "
            "not describe its member");
  // The bytes are a well-formed Leaf, so the error comes from the target's own table.
  Overridden target;
  base::Status read = DecodeInto(std::span<const uint8_t>(*Encode(Leaf{})), target);
  ASSERT_FALSE(read.ok());
  EXPECT_NE(read.error().Text().find("does not describe its member"), std::string::npos);

  AbsentElement e;
  e.List = {1, std::nullopt};
  // Starts with a byte in it, so that anything left behind by the failed write would show.
  std::vector<uint8_t> out = {9};
  base::Status st = Write(e, out);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().Text().find("absent pointer"), std::string::npos);
  EXPECT_EQ(out, std::vector<uint8_t>{9});  // a failed write leaves the buffer as it was
  // A present zero differs from an absent element: it is written, and comes back as a present
  // zero.
  e.List = {1, 0};
  auto ok = Encode(e);
  ASSERT_TRUE(ok.ok());
  auto r = Decode<AbsentElement>(*ok);
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->List, e.List);
}

// Each Write appends a complete stream with its own definitions. Nothing is remembered from the
// first call, so the two halves are byte for byte the same.
TEST(RoundTrip, WriteAppendsToAReusedBuffer) {
  std::vector<uint8_t> out;
  Leaf l = Full();
  ASSERT_TRUE(Write(l, out).ok());
  size_t one = out.size();
  ASSERT_TRUE(Write(l, out).ok());
  ASSERT_EQ(out.size(), 2 * one);
  EXPECT_TRUE(std::equal(out.begin(), out.begin() + one, out.begin() + one));
}

}  // namespace
}  // namespace recordstream
