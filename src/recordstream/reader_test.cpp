// Streams from the network may be cut short, damaged or hostile: each must give an error.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "recordstream/held_testing.h"
#include "recordstream/primitives.h"
#include "recordstream/reader.h"
#include "recordstream/test_records.h"
#include "recordstream/writer.h"

namespace recordstream {
namespace {

using Bytes = std::vector<uint8_t>;

// Builds streams by hand, message by message.
struct Stream {
  Bytes bytes;

  Stream& Message(const Bytes& body) {
    PutUint(bytes, body.size());
    bytes.insert(bytes.end(), body.begin(), body.end());
    return *this;
  }
  static void Common(Bytes& b, int64_t id) {
    b.insert(b.end(), {1, 2});
    PutInt(b, id);
    b.push_back(0);
  }
  Stream& Record(int64_t id, const std::vector<std::pair<std::string, int64_t>>& fields) {
    Bytes b;
    PutInt(b, -id);
    b.push_back(3);
    Common(b, id);
    if (!fields.empty()) {
      b.push_back(1);
      PutUint(b, fields.size());
      for (const auto& [name, type] : fields) {
        b.push_back(1);
        PutString(b, name);
        b.push_back(1);
        PutInt(b, type);
        b.push_back(0);
      }
    }
    b.insert(b.end(), {0, 0});
    return Message(b);
  }
  Stream& List(int64_t id, int64_t elem) {
    Bytes b;
    PutInt(b, -id);
    b.push_back(2);
    Common(b, id);
    b.push_back(1);
    PutInt(b, elem);
    b.insert(b.end(), {0, 0});
    return Message(b);
  }
  Stream& Map(int64_t id, int64_t key, int64_t elem) {
    Bytes b;
    PutInt(b, -id);
    b.push_back(4);
    Common(b, id);
    b.push_back(1);
    PutInt(b, key);
    b.push_back(1);
    PutInt(b, elem);
    b.insert(b.end(), {0, 0});
    return Message(b);
  }
  Stream& Value(int64_t id, const Bytes& record) {
    Bytes b;
    PutInt(b, id);
    b.insert(b.end(), record.begin(), record.end());
    return Message(b);
  }
  Stream& Raw(const Bytes& b) {
    bytes.insert(bytes.end(), b.begin(), b.end());
    return *this;
  }
};

Bytes Repeat(uint8_t b, size_t n) { return Bytes(n, b); }
Bytes Cat(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Stream InputDefs() {
  return Stream().Record(64, {{"Thrust", 1}, {"Reverse", 1}, {"Left", 1}, {"Right", 1},
                              {"Fire", 1}, {"Bomb", 1}, {"LayMine", 1}, {"Afterburner", 1}});
}

template <class T>
std::string ErrorOf(const Bytes& b) {
  T rec{};
  base::Status st = DecodeInto(std::span<const uint8_t>(b), rec);
  return st.ok() ? "ok" : st.error().Text();
}

TEST(Reader, EveryFailureIsAnError) {
  struct Case {
    const char* what;
    Bytes stream;
    std::string error;
  };
  std::vector<Case> cases = {
      {"empty", {}, "recordstream: no data"},
      {"definitions only", InputDefs().bytes, "recordstream: stream ends before its value"},
      {"cut in a count", {0xFE, 0x01}, "recordstream: data ends inside a count"},
      {"cut in a message", {0x05, 0xFF, 0x80}, "recordstream: data ends inside a message"},
      {"cut in a value", InputDefs().Value(64, {1}).bytes,
       "recordstream: field sim.Input.Thrust: data ends inside a value"},
      {"no terminator", InputDefs().Value(64, {1, 1}).bytes,
       "recordstream: data ends inside a value"},
      {"nine-byte count", {0xF7, 1, 2, 3, 4, 5, 6, 7, 8, 9},
       "recordstream: count byte 247 announces more than 8 bytes"},
      {"nine-byte count in a value", InputDefs().Value(64, {1, 0xF0}).bytes,
       "recordstream: field sim.Input.Thrust: count byte 240 announces more than 8 bytes"},
      {"message of 2^33 bytes", {0xFB, 0x02, 0, 0, 0, 0},
       "recordstream: message length 8589934592 too large"},
      {"message of 2^33-1 bytes", {0xFB, 0x01, 0xFF, 0xFF, 0xFF, 0xFF},
       "recordstream: data ends inside a message"},
      {"value without definition", InputDefs().Value(65, {0}).bytes,
       "recordstream: value of type 65, which has no definition"},
      {"value of a basic kind", Stream().Value(2, {0}).bytes,
       "recordstream: value of type 2 is not a record"},
      {"value of a list", Stream().List(64, 2).Value(64, {0}).bytes,
       "recordstream: value of type 64 is not a record"},
      {"type number 0", Stream().Value(0, {0}).bytes, "recordstream: value of type number 0"},
      {"delta past the last field", InputDefs().Value(64, {9, 1, 0}).bytes,
       "recordstream: field delta 9 leads past the last field"},
      {"delta past after a field", InputDefs().Value(64, {8, 1, 1, 1, 0}).bytes,
       "recordstream: field delta 1 leads past the last field"},
      {"huge delta", InputDefs().Value(64, {0xF8, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}).bytes,
       "recordstream: field delta 18446744073709551615 leads past the last field"},
      {"field of an undefined type", Stream().Record(64, {{"Thrust", 99}}).Value(64, {1, 1, 0}).bytes,
       "recordstream: field sim.Input.Thrust: type 99 has no definition"},
      {"unknown field of an undefined type",
       Stream().Record(64, {{"Other", 99}}).Value(64, {1, 1, 0}).bytes,
       "recordstream: type 99 has no definition"},
      {"definition of a fixed type", Stream().Raw({3, 0x09, 0, 0}).bytes,
       "recordstream: definition of fixed type -5"},
      {"definition twice", InputDefs().Record(64, {}).bytes, "recordstream: type 64 defined twice"},
      {"definition of no kind", Stream().Message({0x7F, 0}).bytes,
       "recordstream: definition of type 64 holds 0 kinds"},
      {"definition of two kinds", Stream().Message({0x7F, 2, 0, 1, 0, 0}).bytes,
       "recordstream: definition of type 64 holds 2 kinds"},
      {"bool from an int", Stream().Record(64, {{"Fire", 2}}).Value(64, {1, 2, 0}).bytes,
       "recordstream: field sim.Input.Fire: wire signed integer does not fit local bool bool"},
      {"skipping a dynamic value", Stream().Record(64, {{"Any", 8}}).Value(64, {1, 0, 0}).bytes,
       "recordstream: cannot skip a dynamically typed value"},
      {"string longer than the message",
       Stream().Record(64, {{"Skip", 6}}).Value(64, {1, 0x7F, 'a', 0}).bytes,
       "recordstream: count 127 exceeds the 2 bytes left"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf<rstest::Input>(c.stream), c.error) << c.what;
  }
}

TEST(Reader, BytesAfterTheValueAreNotRead) {
  Bytes b = InputDefs().Value(64, {5, 1, 0}).Raw({0xF7, 0xFF}).bytes;
  auto in = Decode<rstest::Input>(b);
  ASSERT_TRUE(in.ok()) << in.error().Text();
  EXPECT_TRUE(in->Fire);
}

TEST(Reader, AcceptsAnyNumberingAndNonMinimalCounts) {
  // Numbers far from 64, definitions after the types that use them, a count written long.
  Bytes b = Stream()
                .Record(5000, {{"Seq", 3}, {"In", 9000}})
                .Record(9000, {{"Fire", 1}})
                .Value(5000, {1, 0xFE, 0x00, 0x07, 1, 1, 1, 0, 0})
                .bytes;
  auto m = Decode<rstest::InputMsg>(b);
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->Seq, 7u);
  EXPECT_TRUE(m->In.Fire);
}

TEST(Reader, HostileCountsAndDepthAreRefused) {
  // Tree: Leaves is a list of Leaf, ByName a map, Next a pointer to Tree.
  Stream leafy = Stream().Record(64, {{"Leaves", 65}, {"ByName", 67}, {"Next", 64}})
                     .List(65, 66)
                     .Record(66, {})
                     .Map(67, 6, 66);
  struct Case {
    const char* what;
    Bytes stream;
    std::string error;
  };
  std::vector<Case> cases = {
      {"list count beyond the data", Stream(leafy).Value(64, {1, 0xFE, 0x10, 0x00, 0, 0}).bytes,
       "recordstream: field rstest.Tree.Leaves: count 4096 exceeds the 2 bytes left"},
      {"huge list count", Stream(leafy).Value(64, Cat({1}, Repeat(0xF8, 9))).bytes,
       "recordstream: field rstest.Tree.Leaves: count 17940362863843014904 exceeds the 0 bytes left"},
      {"map count beyond the data", Stream(leafy).Value(64, {2, 3, 0, 0, 0, 0}).bytes,
       "recordstream: field rstest.Tree.ByName: count 3 exceeds the 4 bytes left"},
      {"deep nesting",
       Stream(leafy).Value(64, Cat(Repeat(3, 100), Repeat(0, 101))).bytes,
       "recordstream: field rstest.Tree.Next: values nest deeper than 64"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ErrorOf<rstest::Tree>(c.stream), c.error) << c.what;
  }
  // The same shapes, skipped because the local record has no such fields.
  Stream self = Stream().Record(64, {{"Skip", 65}}).Record(65, {{"X", 65}, {"L", 66}}).List(66, 65);
  EXPECT_EQ(ErrorOf<rstest::Input>(Stream(self).Value(64, Cat(Repeat(1, 100), Repeat(0, 101))).bytes),
            "recordstream: values nest deeper than 64");
  EXPECT_EQ(ErrorOf<rstest::Input>(Stream(self).Value(64, {1, 2, 0x7F, 0, 0}).bytes),
            "recordstream: count 127 exceeds the 2 bytes left");
  // Within the bound, nesting reads.
  Bytes ok = Stream(leafy).Value(64, Cat(Repeat(3, 20), Repeat(0, 21))).bytes;
  EXPECT_EQ(ErrorOf<rstest::Tree>(ok), "ok");
}

// One wire definition used for two different local records nested in each other must keep a
// field map for each.
TEST(Reader, OneDefinitionForSeveralLocalRecords) {
  // Wire record 64: Kind uint, Input -> 64 (itself), Seq uint. Local: ClientMsg { Kind, Input ->
  // InputMsg { Seq, In } }.
  Bytes b = Stream()
                .Record(64, {{"Kind", 3}, {"Input", 64}, {"Seq", 3}})
                .Value(64, {1, 2, 1, 3, 9, 0, 0})
                .bytes;
  auto m = Decode<rstest::ClientMsg>(b);
  ASSERT_TRUE(m.ok()) << m.error().Text();
  EXPECT_EQ(m->Kind, 2);
  ASSERT_TRUE(m->Input.has_value());
  EXPECT_EQ(m->Input->Seq, 9u);
}

// What the decoded values take in memory is bound, not the stream's length: an empty record is
// one byte on the wire and an element of many in memory. Each kind counts what it makes, and a
// stream is refused exactly when its count passes the bound.
TEST(Reader, DecodedValuesAreBoundInMemory) {
  // Tree's Leaves (list of empty Leaf), ByName (map of string to Leaf), Next (pointer to Tree),
  // Raw (byte list), Words (list of strings), Grid (list of lists of unsigned numbers, read in a
  // loop of their own); Skip is a record the local Tree lacks, whose definition lists n fields.
  auto stream = [](int field, int n) {
    Stream s = Stream().Record(64, {{"Leaves", 65}, {"ByName", 67}, {"Next", 64}, {"Raw", 5},
                                    {"Words", 68}, {"Grid", 69}, {"Skip", 71}})
                   .List(65, 66)
                   .Record(66, {})
                   .Map(67, 6, 66)
                   .List(68, 6)
                   .List(69, 70)
                   .List(70, 3);
    std::vector<std::pair<std::string, int64_t>> skipped;
    for (int i = 0; i < n && field == 6; i++) skipped.push_back({"F" + std::to_string(i), 3});
    s.Record(71, skipped);
    Bytes v = {static_cast<uint8_t>(field + 1)};
    switch (field) {
      case 0: v = Cat(Cat(v, {static_cast<uint8_t>(n)}), Repeat(0, n)); break;
      case 1:
        v.push_back(static_cast<uint8_t>(n));
        for (int i = 0; i < n; i++) v.insert(v.end(), {1, static_cast<uint8_t>('a' + i), 0});
        break;
      case 2: v = Cat(Repeat(3, n), Repeat(0, n)); break;
      case 3: v = Cat(Cat(v, {static_cast<uint8_t>(n)}), Repeat('r', n)); break;
      case 4:
        v.push_back(static_cast<uint8_t>(n));
        for (int i = 0; i < n; i++) v.insert(v.end(), {1, 'w'});
        break;
      case 5: v = Cat(Cat(v, {static_cast<uint8_t>(n)}), Repeat(0, n)); break;
      case 6: v = {7, 0}; break;
      case 7: v = Cat(Bytes{6, 1, static_cast<uint8_t>(n)}, Repeat(0, n)); break;  // Grid: one list of n
    }
    return Stream(s).Value(64, Cat(v, {0})).bytes;
  };
  struct Case {
    const char* what;
    int field;
    uint64_t atLeast;  // bytes each element takes at the least
    std::string refused;  // the error one byte under what it holds
  };
  // A map entry lives in a node of its own: the key and the element, after a colour and three
  // links.
  constexpr uint64_t kMapNode = 4 * sizeof(void*) + sizeof(std::map<std::string, rstest::Leaf>::value_type);
  const Case cases[] = {
      {"list of empty records", 0, sizeof(rstest::Leaf), "field rstest.Tree.Leaves: "},
      {"map entries", 1, kMapNode, "field rstest.Tree.ByName: "},
      {"pointees", 2, sizeof(rstest::Tree), "field rstest.Tree.Next: "},
      {"byte list", 3, 1, "field rstest.Tree.Raw: "},
      {"strings", 4, sizeof(std::string) + 1, "field rstest.Tree.Words: "},
      {"nested lists", 5, sizeof(std::vector<uint32_t>), "field rstest.Tree.Grid: "},
      {"definitions", 6, sizeof(std::string), ""},
      {"unsigned numbers", 7, sizeof(uint32_t), "field rstest.Tree.Grid: "},
  };
  constexpr int kN = 20;
  for (const Case& c : cases) {
    rstest::Tree none, some, at, past;
    auto h0 = ReadHeld(stream(c.field, 0), TypeOf<rstest::Tree>(), &none);
    const Bytes b = stream(c.field, kN);
    auto h = ReadHeld(b, TypeOf<rstest::Tree>(), &some);
    ASSERT_TRUE(h0.ok() && h.ok()) << c.what;
    EXPECT_GE(*h - *h0, kN * c.atLeast) << c.what;
    EXPECT_TRUE(ReadHeld(b, TypeOf<rstest::Tree>(), &at, Limits{.held = *h}).ok()) << c.what;
    auto over = ReadHeld(b, TypeOf<rstest::Tree>(), &past, Limits{.held = *h - 1});
    ASSERT_FALSE(over.ok()) << c.what;
    EXPECT_EQ(over.error().Text(), "recordstream: " + c.refused + "decoded values would take more than " +
                                       std::to_string(*h - 1) + " bytes of memory")
        << c.what;
  }
}

// At the bound every reader has: a list of one-byte empty records, each 4 KiB in memory, reads up
// to the bound and is refused one element past it, before any element is made.
struct Page {
  std::array<uint8_t, 4096> Fill{};
};
VEXAL_WIRE_RECORD(Page, "rstest.Page", {"Fill", &Page::Fill})
struct Pages {
  std::vector<Page> L;
};
VEXAL_WIRE_RECORD(Pages, "rstest.Pages", {"L", &Pages::L})

TEST(Reader, AListPastTheBoundIsRefused) {
  const uint64_t at = heldtest::MostWithinBound<Pages>("L", sizeof(Page));
  struct Case {
    const char* what;
    uint64_t n;
    std::string error;
  };
  const Case cases[] = {
      {"at the bound", at, "ok"},
      {"one past", at + 1,
       "recordstream: field rstest.Pages.L: decoded values would take more than 67108864 bytes of memory"},
  };
  for (const Case& c : cases) {
    Pages got;
    base::Status st = DecodeInto(std::span<const uint8_t>(heldtest::EmptyList("L", c.n)), got);
    EXPECT_EQ(st.ok() ? "ok" : st.error().Text(), c.error) << c.what;
    if (st.ok()) {
      EXPECT_EQ(got.L.size(), c.n) << c.what;
    }
  }
}


// Bounds named in a field table, and the decode's own for every other field.
struct Box {
  std::vector<int64_t> L;
};
VEXAL_WIRE_RECORD(Box, "rstest.Box", {"L", &Box::L})
struct Bounded {
  std::vector<int64_t> Few{};
  std::string Short{};
  std::vector<int64_t> Free{};
  std::string Text{};
  std::shared_ptr<Box> Held{};
};
VEXAL_WIRE_RECORD(Bounded, "rstest.Bounded", {"Few", &Bounded::Few, MaxCount(2)},
                  {"Short", &Bounded::Short, MaxCount(3)}, {"Free", &Bounded::Free},
                  {"Text", &Bounded::Text},
                  {"Held", &Bounded::Held, MaxHeld(256)})
// The same stream read by a record that lacks Free, Text and Held: they are skipped under the
// decode's limits.
struct Lacking {
  std::vector<int64_t> Few{};
  std::string Short{};
};
VEXAL_WIRE_RECORD(Lacking, "rstest.Bounded", {"Few", &Lacking::Few, MaxCount(2)},
                  {"Short", &Lacking::Short, MaxCount(3)})

TEST(Reader, CountsAndTextsAreRefusedPastTheirBounds) {
  struct Case {
    const char* what;
    Bounded in;
    Limits limits;
    std::string error, skipping;  // reading a Bounded, and a Lacking
  };
  const std::string f = "recordstream: field rstest.Bounded.";
  const Limits few{.count = 1, .text = 1};
  Case cases[] = {
      {"within", {.Few = {1, 2}, .Short = "abc", .Free = {1, 2}, .Text = "ab"}, {.count = 2, .text = 2}, "ok", "ok"},
      // A field's own bound stands whatever the decode allows, above it or below.
      {"a field's own count past", {.Few = {1, 2, 3}}, {}, f + "Few: 3 elements, more than the 2 allowed",
       "recordstream: field rstest.Bounded.Few: 3 elements, more than the 2 allowed"},
      {"a field's own length past", {.Short = "abcd"}, {}, f + "Short: 4 bytes of text, more than the 3 allowed",
       f + "Short: 4 bytes of text, more than the 3 allowed"},
      {"a field's own bound above the decode's", {.Few = {1, 2}, .Short = "abc"}, few, "ok", "ok"},
      {"the decode's count past", {.Free = {1, 2}}, few, f + "Free: 2 elements, more than the 1 allowed",
       "recordstream: 2 elements, more than the 1 allowed"},
      {"the decode's length past", {.Text = "ab"}, few, f + "Text: 2 bytes of text, more than the 1 allowed",
       "recordstream: 2 bytes of text, more than the 1 allowed"},
      {"what a field may hold", {.Held = std::make_shared<Box>(Box{.L = std::vector<int64_t>(8)})}, {}, "ok", "ok"},
      {"what a field may hold past", {.Held = std::make_shared<Box>(Box{.L = std::vector<int64_t>(32)})}, {},
       "recordstream: field rstest.Box.L: decoded values would take more than 256 bytes of memory", "ok"},
  };
  for (Case& c : cases) {
    auto b = Encode(c.in);
    ASSERT_TRUE(b.ok());
    Bounded got;
    base::Status st = Read(*b, TypeOf<Bounded>(), &got, c.limits);
    EXPECT_EQ(st.ok() ? "ok" : st.error().Text(), c.error) << c.what;
    Lacking lacking;
    st = Read(*b, TypeOf<Lacking>(), &lacking, c.limits);
    EXPECT_EQ(st.ok() ? "ok" : st.error().Text(), c.skipping) << c.what;
  }
}

// What a local record has no field for is read past, not made, yet each skipped element counts
// against what may be held as one made would: a few bytes on the wire must not buy an unbounded
// walk. A stream is refused exactly when its count passes the bound.
TEST(Reader, SkippedElementsCountAgainstWhatMayBeHeld) {
  // Input lacks both fields of record 64: a list of unsigned integers and a map of them.
  auto stream = [](int field, uint8_t n) {
    Bytes v = {static_cast<uint8_t>(field + 1), n};
    v.resize(v.size() + (field == 0 ? n : 2 * n), 0);
    return Stream()
        .Record(64, {{"SkipList", 65}, {"SkipMap", 66}})
        .List(65, 3)
        .Map(66, 3, 3)
        .Value(64, Cat(v, {0}))
        .bytes;
  };
  constexpr uint8_t kN = 100;
  for (const auto& [what, field] : {std::pair{"a skipped list", 0}, std::pair{"a skipped map", 1}}) {
    rstest::Input none, some, at, past;
    auto h0 = ReadHeld(stream(field, 0), TypeOf<rstest::Input>(), &none);
    const Bytes b = stream(field, kN);
    auto h = ReadHeld(b, TypeOf<rstest::Input>(), &some);
    ASSERT_TRUE(h0.ok() && h.ok()) << what;
    EXPECT_GE(*h - *h0, kN) << what;
    EXPECT_TRUE(ReadHeld(b, TypeOf<rstest::Input>(), &at, Limits{.held = *h}).ok()) << what;
    auto over = ReadHeld(b, TypeOf<rstest::Input>(), &past, Limits{.held = *h - 1});
    ASSERT_FALSE(over.ok()) << what;
    EXPECT_EQ(over.error().Text(),
              "recordstream: decoded values would take more than " + std::to_string(*h - 1) + " bytes of memory")
        << what;
  }
}

// The bound on definitions is on all of a stream's definitions together: many messages, each
// small, add up to it.
TEST(Reader, DefinitionsAreBoundInTotalNotByMessage) {
  Stream defs = InputDefs();
  size_t messages = 1;
  for (int64_t id = 65; id < 81; id++, messages++) defs.List(id, 3);
  // Every body is under 128 bytes, so each message's length takes one byte.
  const uint64_t total = defs.bytes.size() - messages;
  const Bytes b = Stream(defs).Value(64, {0}).bytes;
  const struct {
    const char* what;
    uint64_t bound;
    std::string error;
  } cases[] = {
      {"at the bound", total, "ok"},
      {"one under, though each message is far under it", total - 1,
       "recordstream: definitions take more than " + std::to_string(total - 1) + " bytes"},
  };
  for (const auto& c : cases) {
    rstest::Input got;
    base::Status st = Read(b, TypeOf<rstest::Input>(), &got, Limits{.definitions = c.bound});
    EXPECT_EQ(st.ok() ? "ok" : st.error().Text(), c.error) << c.what;
  }
}

// Hands out at most chunk bytes a take, as a decompressor does: every value reads as from memory,
// whatever falls across the edges of what was taken.
struct Trickle : ByteSource {
  std::span<const uint8_t> data;
  size_t chunk;
  size_t pos = 0;
  Trickle(std::span<const uint8_t> d, size_t c) : data(d), chunk(c) {}
  base::Result<std::span<const uint8_t>> Take(size_t n) override {
    const size_t k = std::min(n, data.size() - pos);
    pos += k;
    return data.subspan(pos - k, k);
  }
  void Unread(size_t n) override { pos -= n; }
  size_t Chunk() const override { return chunk; }
};

TEST(Reader, ReadsAsFromMemoryWhenTakenPieceByPiece) {
  rstest::Tree t;
  t.Top.S = std::string(300, 'x');
  t.Top.U64 = UINT64_MAX;
  t.Top.F = -1.5e300;
  t.Leaves.resize(40);
  for (size_t i = 0; i < t.Leaves.size(); i++) t.Leaves[i].I64 = -static_cast<int64_t>(i << 40);
  t.Raw.assign(200, 7);
  t.Words = {"", "ab", std::string(70, 'w')};
  t.ByName["k"].S = "v";
  t.Next = std::make_unique<rstest::Tree>();
  t.Next->Grid = {{1, 2}, {}, {70000}};
  const Bytes b = *Encode(t);
  for (size_t chunk : {1, 2, 3, 5, 8, 9, 64}) {
    Trickle src(b, chunk);
    rstest::Tree got;
    base::Status st = Read(src, TypeOf<rstest::Tree>(), &got);
    ASSERT_TRUE(st.ok()) << chunk << ": " << st.error().Text();
    EXPECT_EQ(*Encode(got), b) << chunk;
    // Cut anywhere, it is refused.
    for (size_t cut = 0; cut < b.size(); cut += 7) {
      Trickle part(std::span<const uint8_t>(b).first(cut), chunk);
      rstest::Tree partial;
      EXPECT_FALSE(Read(part, TypeOf<rstest::Tree>(), &partial).ok()) << chunk << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace recordstream
