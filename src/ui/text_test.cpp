#include "ui/text.h"

#include <cmath>
#include <numbers>

#include "ui/credit.h"
#include "ui/fixture_test.h"

namespace ui {
namespace {

using Strings = std::vector<std::string>;

TEST(Text, TruncCountsBytes) {
  EXPECT_EQ(trunc("abcdefghijklmn", 12), "abcdefghij..");
  EXPECT_EQ(trunc("abcdefghijkl", 12), "abcdefghijkl");
  EXPECT_EQ(trunc("abc", 2), "..");
  EXPECT_EQ(trunc("", 2), "");
  // A multi-byte character may be split by the cut.
  EXPECT_EQ(trunc("\xc3\xa9\xc3\xa9\xc3\xa9", 4), "\xc3\xa9..");
  EXPECT_EQ(trunc("a\xc3\xa9\xc3\xa9", 4), "a\xc3..");
}

TEST(Text, WrapLinesIsGreedyOnBytesAndSplitsOnEveryUnicodeSpace) {
  struct Case {
    std::string text;
    size_t width;
    Strings want;
  } cases[] = {
      {"abc def ghi", 7, {"abc def", "ghi"}},
      {"abc def ghi", 6, {"abc", "def", "ghi"}},
      {"abc def ghi", 11, {"abc def ghi"}},
      {"abcdefghij", 6, {"abcdefghij"}},
      {"ab abcdefghij cd", 6, {"ab", "abcdefghij", "cd"}},
      {"", 10, {}},
      {" \t\n\r\v\f ", 10, {}},
      // Runs of white space collapse; line breaks only separate words.
      {"  one\n\ntwo\tthree  ", 40, {"one two three"}},
      // The other Unicode spaces: NEL, no-break, ogham, en quad .. hair, line and paragraph
      // separators, narrow no-break, medium mathematical, ideographic.
      {"a\xc2\x85" "b\xc2\xa0" "c\xe1\x9a\x80" "d\xe2\x80\x80" "e\xe2\x80\x8a" "f\xe2\x80\xa8" "g\xe2\x80\xa9"
       "h\xe2\x80\xaf" "i\xe2\x81\x9f" "j\xe3\x80\x80" "k",
       40, {"a b c d e f g h i j k"}},
      // Zero-width space and invalid bytes are not white space; lengths count bytes.
      {"a\xe2\x80\x8b" "b \xff\xfe", 3, {"a\xe2\x80\x8b" "b", "\xff\xfe"}},
      {"\xc3\xa9\xc3\xa9 \xc3\xa9", 6, {"\xc3\xa9\xc3\xa9", "\xc3\xa9"}},
      {"\xc3\xa9\xc3\xa9 \xc3\xa9", 7, {"\xc3\xa9\xc3\xa9 \xc3\xa9"}},
  };
  for (const Case& c : cases) EXPECT_EQ(wrapLines(c.text, c.width), c.want) << c.text << " @" << c.width;
}

TEST(Text, ModeKeys) {
  for (auto [name, key] : {std::pair{"ELIMINATION", "elim"}, {"TEAM DEATHMATCH", "tdm"}, {"KING OF THE HILL", "koth"},
                           {"FREE FOR ALL", "ffa"}, {"elimination", "ffa"}, {"", "ffa"}}) {
    EXPECT_EQ(modeKey(name), key) << name;
  }
}

TEST(Credit, AmountsAndWidths) {
  EXPECT_EQ(cr(250), "\x01" "250");
  EXPECT_EQ(cr(-5), "\x01-5");
  EXPECT_EQ(cr(0), "\x01" "0");
  EXPECT_EQ(cr(INT64_MIN), "\x01-9223372036854775808");
  struct Case {
    std::string text;
    int width;
  } cases[] = {
      {cr(250), 35}, {"", 0}, {"abc", 21}, {"\x01\x01", 28},
      {"\xc3\xa9\xe2\x82\xac", 14},  // two characters of two and three bytes
      {"\xff\xfe", 14},              // one replacement character per invalid byte
      {"\xe2\x82", 14},              // a cut sequence: each of its bytes is invalid
      {"\xf0\x9f\x9a\x80!", 14},     // a four-byte character and "!"
  };
  for (const Case& c : cases) EXPECT_EQ(creditWidth(c.text), c.width) << c.text;
}

using CreditDraw = KitFixture;

TEST_F(CreditDraw, OneDrawPerCharacterTheCoinAdvancing14) {
  creditText(screen, cr(250), 100, 50, Color{255, 255, 255, 255});
  const Strings calls = take();
  // Coin outline, 12 arc segments, then three digits starting 14 px right of x.
  ASSERT_EQ(calls.size(), 16u);
  EXPECT_EQ(calls[0], "StrokeCircle 106,45,4.400000095367432,1.100000023841858 (255,225,90,255) aa");
  EXPECT_EQ(calls[13], "DrawText 114,50 \"2\" 7x13 (255,255,255,255)");
  EXPECT_EQ(calls[14], "DrawText 121,50 \"5\" 7x13 (255,255,255,255)");
  EXPECT_EQ(calls[15], "DrawText 128,50 \"0\" 7x13 (255,255,255,255)");
}

TEST_F(CreditDraw, InvalidBytesDrawOneReplacementCharacterEach) {
  creditText(screen, "a\xff\xc3\xa9\xe2\x82" "b", 0, 20, Color{10, 20, 30, 40});
  EXPECT_EQ(take(), (Strings{
                        "DrawText 0,20 \"a\" 7x13 (10,20,30,40)",
                        "DrawText 7,20 \"\xef\xbf\xbd\" 7x13 (10,20,30,40)",
                        "DrawText 14,20 \"\xc3\xa9\" 7x13 (10,20,30,40)",
                        "DrawText 21,20 \"\xef\xbf\xbd\" 7x13 (10,20,30,40)",
                        "DrawText 28,20 \"\xef\xbf\xbd\" 7x13 (10,20,30,40)",
                        "DrawText 35,20 \"b\" 7x13 (10,20,30,40)",
                    }));
}

TEST_F(CreditDraw, TheCoinIsGoldScaledByTheTextAlphaAndOpensToTheRight) {
  drawCreditGlyph(screen, 10, 30, Color{1, 2, 3, 128});
  ASSERT_EQ(rec.Calls().size(), 13u);
  const platform::Call& ring = rec.Calls()[0];
  EXPECT_EQ(ring.Col, (Color{128, 112, 45, 128}));
  EXPECT_TRUE(ring.AntiAlias);
  // The "C" runs from 42 to 318 degrees about (16, 25): its first point is below right of the
  // centre, its last above right, and it passes through the left side.
  const platform::Call& first = rec.Calls()[1];
  const platform::Call& last = rec.Calls()[12];
  EXPECT_NEAR(first.Args[0], 16 + 2.5 * std::cos(42 * std::numbers::pi / 180), 1e-5);
  EXPECT_NEAR(first.Args[1], 25 + 2.5 * std::sin(42 * std::numbers::pi / 180), 1e-5);
  EXPECT_NEAR(last.Args[2], 16 + 2.5 * std::cos(318 * std::numbers::pi / 180), 1e-5);
  EXPECT_NEAR(last.Args[3], 25 + 2.5 * std::sin(318 * std::numbers::pi / 180), 1e-5);
  EXPECT_EQ(last.Args[4], 1);
  for (size_t i = 1; i < 12; i++) {
    EXPECT_EQ(rec.Calls()[i].Args[2], rec.Calls()[i + 1].Args[0]);  // joined segments
  }
}

}  // namespace
}  // namespace ui
