// Streams whose bytes other programs read: each expectation here is fixed by the format.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recordstream/primitives.h"
#include "recordstream/reader.h"
#include "recordstream/test_records.h"
#include "recordstream/writer.h"

namespace recordstream {
namespace {

using Bytes = std::vector<uint8_t>;

// Each byte becomes two upper-case digits and a space, which with the terminating NUL just fills
// the four bytes of buf. The last space is popped so that the text compares equal to the literals
// below; no bytes give an empty string.
std::string Hex(const Bytes& b) {
  std::string s;
  char buf[4];
  for (uint8_t x : b) {
    snprintf(buf, sizeof buf, "%02X ", x);
    s += buf;
  }
  if (!s.empty()) s.pop_back();
  return s;
}

// Inverse of Hex for well-formed text. A pair of digits takes two steps, the i++ in the body and
// the loop's own, while a space takes one. The bound i + 1 keeps a whole pair in range, so a
// single digit left at the end is dropped without an error.
Bytes Unhex(const std::string& hex) {
  Bytes b;
  for (size_t i = 0; i + 1 < hex.size(); i++) {
    if (hex[i] == ' ') continue;
    b.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    i++;
  }
  return b;
}

// Runs one encoder on an empty buffer and returns the result as hex, so that a failed expectation
// prints readable bytes.
template <class F>
std::string Put(F put) {
  Bytes b;
  put(b);
  return Hex(b);
}

TEST(Primitives, EncodeAndDecodeLikeTheFormat) {
  struct U {
    uint64_t v;
    const char* hex;
  };
  // Values up to 127 are their own byte. Above that the first byte is the negated number of value
  // bytes, which follow with the highest first and no leading zeros: 288 is 0x0120, two bytes, so
  // FE (-2) then 01 20.
  for (const U& c : std::vector<U>{{0, "00"},
                                   {127, "7F"},
                                   {128, "FF 80"},
                                   {200, "FF C8"},
                                   {288, "FE 01 20"},
                                   {86478, "FD 01 51 CE"},
                                   {UINT64_MAX, "F8 FF FF FF FF FF FF FF FF"}}) {
    EXPECT_EQ(Put([&](Bytes& b) { PutUint(b, c.v); }), c.hex) << c.v;
    // Read where the data ends with it, and where more follows (then eight bytes are read at
    // once): the same value and length either way.
    for (size_t more : {0, 8}) {
      Bytes b = Unhex(c.hex);
      const size_t size = b.size();
      // The filler is not zero, so a byte wrongly taken from it would change the value, and p must
      // still stop at size.
      b.insert(b.end(), more, 0xEE);
      const uint8_t* p = b.data();
      uint64_t got = 0;
      ASSERT_EQ(GetUint(p, b.data() + b.size(), got), GetStatus::Ok) << c.hex << " +" << more;
      EXPECT_EQ(got, c.v) << c.hex << " +" << more;
      EXPECT_EQ(p, b.data() + size) << c.hex << " +" << more;
    }
  }
  struct S {
    int64_t v;
    const char* hex;
  };
  // Signed values are zigzagged first, n >= 0 to 2n and n < 0 to -2n - 1, then written as
  // unsigned: -21 gives 41 (29), 64 gives 128, which no longer fits one byte (FF 80).
  for (const S& c : std::vector<S>{{0, "00"},
                                   {1, "02"},
                                   {-1, "01"},
                                   {-21, "29"},
                                   {64, "FF 80"},
                                   {-109, "FF D9"},
                                   {INT64_MIN, "F8 FF FF FF FF FF FF FF FF"},
                                   {INT64_MAX, "F8 FF FF FF FF FF FF FF FE"}}) {
    EXPECT_EQ(Put([&](Bytes& b) { PutInt(b, c.v); }), c.hex) << c.v;
    EXPECT_EQ(UnZigZag(ZigZag(c.v)), c.v);
  }
  struct F {
    double v;
    const char* hex;
  };
  // The eight bytes of the double are reversed and written as an unsigned value, so that the zero
  // low bytes of round numbers become leading zeros and drop out: 1.0 is 0x3FF0000000000000,
  // reversed 0xF03F, hence FE F0 3F.
  for (const F& c : std::vector<F>{{0.0, "00"},
                                   {2.0, "40"},
                                   {1.0, "FE F0 3F"},
                                   {20.480000000000004, "F8 7C 14 AE 47 E1 7A 34 40"}}) {
    EXPECT_EQ(Put([&](Bytes& b) { PutFloat(b, c.v); }), c.hex) << c.v;
  }
  EXPECT_EQ(Put([](Bytes& b) { PutString(b, "Input"); }), "05 49 6E 70 75 74");
}

TEST(Primitives, RefuseBadCountsAndShortData) {
  // F7 announces nine bytes and 80 announces 128, more than the eight a uint64_t holds. Nine bytes
  // do follow F7, so the count itself has to be refused, not the length of the data.
  for (const char* hex : {"F7 01 02 03 04 05 06 07 08 09", "80"}) {
    Bytes b = Unhex(hex);
    const uint8_t* p = b.data();
    uint64_t v;
    EXPECT_EQ(GetUint(p, b.data() + b.size(), v), GetStatus::BadCount) << hex;
  }
  // The counts here are valid but the data stops early: F8 asks for eight bytes and seven follow.
  // This must stay distinct from BadCount.
  for (const char* hex : {"", "FF", "FE 01", "F8 01 02 03 04 05 06 07"}) {
    Bytes b = Unhex(hex);
    const uint8_t* p = b.data();
    uint64_t v;
    EXPECT_EQ(GetUint(p, b.data() + b.size(), v), GetStatus::End) << hex;
  }
}

constexpr const char* kInputDefinition =
    "6A 7F 03 01 01 05 49 6E 70 75 74 01 FF 80 00 01 08 01 06 54 68 72 75 73 74 01 02 00 01 07 52 "
    "65 76 65 72 73 65 01 02 00 01 04 4C 65 66 74 01 02 00 01 05 52 69 67 68 74 01 02 00 01 04 46 "
    "69 72 65 01 02 00 01 04 42 6F 6D 62 01 02 00 01 07 4C 61 79 4D 69 6E 65 01 02 00 01 0B 41 66 "
    "74 65 72 62 75 72 6E 65 72 01 02 00 00 00";

TEST(Golden, InputStream) {
  rstest::Input in;
  in.Thrust = true;
  in.Fire = true;
  Bytes out;
  ASSERT_TRUE(Write(in, out).ok());
  Bytes def = Unhex(kInputDefinition);
  ASSERT_EQ(def.size(), 107u);
  ASSERT_EQ(out.size(), 107u + 8u);
  EXPECT_EQ(Hex(Bytes(out.begin(), out.begin() + 107)), Hex(def));
  // The length 7 counts the bytes after it. FF 80 is record number 64 zigzagged; each field is
  // then a step from the previous field's index, starting at -1, and its value: 01 01 sets field 0
  // (Thrust), 04 01 sets field 4 (Fire), and 00 ends the record.
  EXPECT_EQ(Hex(Bytes(out.begin() + 107, out.end())), "07 FF 80 01 01 04 01 00");

  auto back = Decode<rstest::Input>(out);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_TRUE(back->Thrust && back->Fire);
  // Unset fields are not in the stream, so these keep the defaults of a fresh record.
  EXPECT_FALSE(back->Reverse || back->Left || back->Right || back->Bomb || back->LayMine ||
               back->Afterburner);

  // All fields zero: the value is the single byte 0.
  out.clear();
  ASSERT_TRUE(Write(rstest::Input{}, out).ok());
  EXPECT_EQ(Hex(Bytes(out.begin() + 107, out.end())), "03 FF 80 00");
}

TEST(Golden, ClientInputMessage) {
  rstest::ClientMsg m = rstest::InputMessage();
  Bytes out;
  ASSERT_TRUE(Write(m, out).ok());
  const std::string value = "0D FF 80 01 02 02 01 05 01 01 01 00 00 00";
  std::string all = Hex(out);
  // Without this check a shorter output would make the subtraction below wrap around.
  ASSERT_GT(all.size(), value.size());
  EXPECT_EQ(all.substr(all.size() - value.size()), value);
  // ClientMsg, JoinReq, InputMsg, Input, Command: five definitions of about 420 bytes, so every
  // client message is long enough to be compressed.
  size_t defs = out.size() - 14;
  EXPECT_GT(defs, 256u);
  EXPECT_LT(defs, 480u);
  std::vector<int64_t> numbers;
  // Walks the definitions message by message. The count covers the number as well, so the next
  // message is measured from body, taken before the number is read, and not from p.
  for (size_t i = 0; i < defs;) {
    const uint8_t* p = out.data() + i;
    uint64_t count = 0, number = 0;
    ASSERT_EQ(GetUint(p, out.data() + out.size(), count), GetStatus::Ok);
    const uint8_t* body = p;
    ASSERT_EQ(GetUint(p, out.data() + out.size(), number), GetStatus::Ok);
    numbers.push_back(UnZigZag(number));
    i = static_cast<size_t>(body - out.data()) + count;
  }
  EXPECT_EQ(numbers, (std::vector<int64_t>{-64, -65, -66, -67, -68}));

  auto back = Decode<rstest::ClientMsg>(out);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  EXPECT_EQ(back->Kind, 2);
  // The step of 2 after Kind in the value passes over Join, and an optional record that is passed
  // over stays empty.
  EXPECT_FALSE(back->Join.has_value());
  EXPECT_FALSE(back->Cmd.has_value());
  ASSERT_TRUE(back->Input.has_value());
  EXPECT_EQ(back->Input->Seq, 5u);
  EXPECT_TRUE(back->Input->In.Thrust);
}

// The map-file shape: records are numbered before their fields, lists and maps after their
// elements; definitions go out depth-first; a record first met as a map element has no name.
TEST(Golden, NumberingAndDefinitionOrder) {
  rstest::MapFile f;
  f.Version = 1;
  f.TileSize = 20.480000000000004;
  f.Cells.push_back({{144, 25}, 265});
  f.Cells.push_back({{0, 0}, 0});
  Bytes out;
  ASSERT_TRUE(Write(f, out).ok());

  struct Def {
    int64_t number;
    std::string text;  // the rest of the definition body
  };
  std::vector<Def> defs;
  size_t i = 0;
  for (;;) {
    const uint8_t* p = out.data() + i;
    uint64_t count = 0, number = 0;
    ASSERT_EQ(GetUint(p, out.data() + out.size(), count), GetStatus::Ok);
    const uint8_t* body = p;
    ASSERT_EQ(GetUint(p, out.data() + out.size(), number), GetStatus::Ok);
    // Definitions carry negative numbers and the value a positive one. Leaving before i advances
    // keeps it on the value's length byte, where the slice for value starts.
    if (UnZigZag(number) > 0) break;
    defs.push_back({UnZigZag(number), Hex(Bytes(p, body + count))});
    i = static_cast<size_t>(body - out.data()) + count;
  }
  ASSERT_EQ(defs.size(), 6u);
  std::vector<int64_t> order;
  for (const Def& d : defs) order.push_back(-d.number);
  // MapFile (64) comes first, then its list of placements (67), the list's element (65) and that
  // element's anchor (66), and last the map (69) with its element (68).
  EXPECT_EQ(order, (std::vector<int64_t>{64, 67, 65, 66, 69, 68}));
  auto text = [](const std::string& s) {
    std::string h;
    for (char c : s) h += Put([&](Bytes& b) { b.push_back(static_cast<uint8_t>(c)); }) + " ";
    return h;
  };
  // "[]maps.Placement": list (delta 2), common part with name and number 67, element 65.
  EXPECT_EQ(defs[1].text, "02 01 01 10 " + text("[]maps.Placement") + "01 FF 86 00 01 FF 82 00 00");
  // The map element's record carries an empty name: its common part holds only the number.
  EXPECT_EQ(defs[5].text.substr(0, 14), "03 01 02 FF 88");
  // The map's own name still spells out its element's type, though that element's definition has
  // no name.
  EXPECT_NE(defs[4].text.find(text("map[maps.TileType]maps.ExtTile")), std::string::npos);

  // The value: Version 1, TileSize 20.480000000000004, two placements (the second all zero, still
  // written as 00 00 00: anchor record, code omitted), no further fields.
  std::string value = Hex(Bytes(out.begin() + i, out.end()));
  // In the first placement, 01 01 enters Anchor and its X: 144 zigzags to 288, FE 01 20. Then 01
  // 32 is Y, 25 zigzagged to 50, and 00 closes Anchor. Code is unsigned, so 265 goes out as it is,
  // FE 01 09, before the closing 00.
  EXPECT_EQ(value,
            "21 FF 80 01 02 02 F8 7C 14 AE 47 E1 7A 34 40 01 02 "
            "01 01 FE 01 20 01 32 00 01 FE 01 09 00 "
            "01 00 00 00");

  auto back = Decode<rstest::MapFile>(out);
  ASSERT_TRUE(back.ok()) << back.error().Text();
  ASSERT_EQ(back->Cells.size(), 2u);
  EXPECT_EQ(back->Cells[0].Anchor.X, 144);
  EXPECT_EQ(back->Cells[0].Anchor.Y, 25);
  EXPECT_EQ(back->Cells[0].Code, 265);
  EXPECT_EQ(back->TileSize, 20.480000000000004);
}

TEST(Golden, EqualRecordsGiveEqualBytes) {
  rstest::MapFile f;
  f.Name = "x";
  f.Ext[300] = {1, "lava"};
  f.Ext[256] = {2, "ice"};
  auto a = Encode(f);
  auto b = Encode(f);
  // With two entries in Ext the bytes depend on the order in which they are written, so equal
  // output needs that order to repeat from one call to the next.
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_EQ(*a, *b);
}

}  // namespace
}  // namespace recordstream
