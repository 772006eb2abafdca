/*
 * Pins the behaviour of the base helpers that other code builds on: results, UTF-8 decoding, line
 * cutting, number conversion, random sequences and files. Where a rule is easy to state but its
 * fast form is not, the test computes the answer a second, plainer way and compares the two. The
 * file test works in its own temporary folder and changes environment variables to steer the
 * configuration path.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "base/files.h"
#include "base/line.h"
#include "base/numconv.h"
#include "base/result.h"
#include "base/rng.h"
#include "base/utf8.h"

namespace base {
namespace {

TEST(Result, ValueAndError) {
  Result<int> ok = 5;
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(*ok, 5);
  Result<int> bad = Error("protocol: short message");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().Text(), "protocol: short message");
  EXPECT_EQ(bad.value_or(9), 9);
  Status s = Ok();
  EXPECT_TRUE(s.ok());
  Result<std::string> text = std::string("x");
  EXPECT_EQ(*text, "x");
}

// Malformed input, such as an overlong form, a surrogate, a sequence cut short or a lone
// continuation byte, gives kRuneError with size 1, so a caller can step over one byte and go on.
// Only empty input gives size 0.
TEST(Utf8, DecodeAndTrim) {
  struct Case {
    std::string in;
    char32_t rune;
    int size;
  } cases[] = {
      {"A", 'A', 1},           {"\xc3\xa9", 0xE9, 2},      {"\xe2\x82\xac", 0x20AC, 3},
      {"\xf0\x9f\x9a\x80", 0x1F680, 4}, {"\xc0\x80", kRuneError, 1}, {"\xed\xa0\x80", kRuneError, 1},
      {"\xe2\x82", kRuneError, 1}, {"\x80", kRuneError, 1},   {"", kRuneError, 0},
  };
  for (const Case& c : cases) {
    auto [r, n] = DecodeRune(c.in);
    EXPECT_EQ(r, c.rune) << c.in;
    EXPECT_EQ(n, c.size) << c.in;
  }
  // The no-break space U+00A0 and the ideographic space U+3000 are trimmed like ASCII blanks.
  EXPECT_EQ(TrimSpace(" \t\xc2\xa0hello world\n\xe3\x80\x80"), "hello world");
  EXPECT_EQ(TrimSpace("   "), "");
  // The stray byte counts as one character, so the three are a, é and the bad byte.
  EXPECT_EQ(RuneCount("a\xc3\xa9\xff"), 3u);
  EXPECT_EQ(DecodeLastRune("x\xe2\x82\xac").first, 0x20AC);
}

// The chat rule written out plainly: drop control characters, trim, then keep the first n.
std::string plainCut(std::string_view text, size_t n) {
  std::u32string kept;
  while (!text.empty()) {
    auto [r, size] = DecodeRune(text);
    // Moves at least one byte each time, so the loop ends whatever size is reported.
    text.remove_prefix(size > 0 ? static_cast<size_t>(size) : 1);
    if (r >= 32 && r != 127) kept.push_back(r);
  }
  size_t b = 0, e = kept.size();
  while (b < e && IsSpace(kept[b])) b++;
  while (e > b && IsSpace(kept[e - 1])) e--;
  // The cut comes after the trim and is not trimmed again: "a", 119 blanks and "b" make 121
  // characters, and the first 120 keep all the blanks.
  if (e - b > n) e = b + n;
  std::string out;
  for (size_t i = b; i < e; i++) EncodeRune(&out, kept[i]);
  return out;
}

TEST(Line, CutsAsThePlainRuleDoes) {
  const std::string spaces119(119, ' ');
  const std::vector<std::pair<std::string, size_t>> cases = {
      {"  hi\tthere\x7f  ", 120},
      {" \t \t ", 120},
      {"bad\xff", 120},  // the replacement character stays
      {std::string(200, 'x'), 120},
      {"a" + spaces119 + "b", 120},        // blanks at the end of the cut stay: more follows
      {"a" + spaces119 + "   \x01 ", 120},  // only blanks follow: they go
      {"\x01\x02" + std::string(5, ' ') + "\xc3\xa9\xc3\xa9\xc3\xa9", 2},
      {"\xe3\x80\x80 wide space\xe3\x80\x80", 4},
      {"abc", 0},
      {"", 5},
      {"exact", 5},
  };
  // For example, two control characters, five blanks and "ééé" cut to 2 give "éé": neither the
  // dropped characters nor the leading blanks use up the count.
  for (const auto& [in, n] : cases) EXPECT_EQ(CutLine(in, n), plainCut(in, n)) << in << " / " << n;
  // Characters, not bytes; and a mebibyte of text keeps only what was asked for.
  std::string wide;
  for (int i = 0; i < 130; i++) wide += "\xc3\xa9";
  EXPECT_EQ(RuneCount(CutLine(wide, 120)), 120u);
  std::string huge(1 << 20, 'x');
  // The step of 97 shares no factor with 40, so every value from 0 to 39 turns up: control
  // characters, the blank and some punctuation.
  for (size_t i = 0; i < huge.size(); i += 97) huge[i] = static_cast<char>(i % 40);
  EXPECT_EQ(CutLine(huge, 120), plainCut(huge, 120));
}

TEST(NumConv, SaturatesInsteadOfUndefinedCasts) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(SaturateCast<int32_t>(std::nan("")), 0);
  EXPECT_EQ(SaturateCast<int32_t>(inf), INT32_MAX);
  EXPECT_EQ(SaturateCast<int32_t>(-inf), INT32_MIN);
  EXPECT_EQ(SaturateCast<int32_t>(2147483647.9), INT32_MAX);
  EXPECT_EQ(SaturateCast<int32_t>(2147483648.0), INT32_MAX);
  EXPECT_EQ(SaturateCast<int64_t>(9.3e18), INT64_MAX);
  EXPECT_EQ(SaturateCast<int64_t>(-9.3e18), INT64_MIN);
  EXPECT_EQ(SaturateCast<uint8_t>(-0.5), 0);
  EXPECT_EQ(SaturateCast<uint8_t>(300.0), 255);
  EXPECT_EQ(SaturateCast<uint64_t>(-5.0), 0u);
  EXPECT_EQ(SaturateCast<int>(-3.7), -3);
  EXPECT_EQ(SaturateRound<int>(2.5), 3);
  EXPECT_EQ(SaturateRound<int>(-2.5), -3);
}

TEST(Rand, SeededSequences) {
  // The sequence is part of every recording: pin its first values.
  Rand a(0), b(0), c(-1);
  uint64_t first = a.Uint64();
  EXPECT_EQ(first, b.Uint64());
  EXPECT_NE(first, c.Uint64());
  Rand r(12345);
  for (int k = 0; k < 10000; k++) {
    double f = r.Float64();
    ASSERT_GE(f, 0.0);
    ASSERT_LT(f, 1.0);
    int64_t n = r.Intn(7);
    ASSERT_GE(n, 0);
    ASSERT_LT(n, 7);
  }
  // An empty or negative range gives 0 instead of dividing by it.
  EXPECT_EQ(r.Intn(0), 0);
  EXPECT_EQ(r.Intn(-3), 0);
  std::vector<Rand::Draw> trace;
  Rand t(1);
  t.SetTrace(&trace);
  t.Float64();
  t.Intn(3);
  ASSERT_EQ(trace.size(), 2u);
  EXPECT_EQ(trace[1].kind, Rand::Draw::Kind::Intn);
  EXPECT_EQ(trace[1].n, 3);
}

TEST(Rand, GoldenValues) {
  Rand r(42);
  // Braced initializers run from left to right, so these are the first and second draws in order.
  const uint64_t want[] = {r.Uint64(), r.Uint64()};
  // Recomputed independently from the published splitmix64 and xoshiro256** definitions.
  uint64_t x = 42, s[4];
  // splitmix64 spreads the one seed over the four state words.
  for (uint64_t& w : s) {
    uint64_t z = (x += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    w = z ^ (z >> 31);
  }
  auto rotl = [](uint64_t v, int k) { return (v << k) | (v >> (64 - k)); };
  for (uint64_t w : want) {
    // The output and t both come from s[1] before the state moves on. The updates below depend on
    // their order too, since later ones read words already changed.
    uint64_t result = rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0], s[3] ^= s[1], s[1] ^= s[2], s[0] ^= s[3], s[2] ^= t, s[3] = rotl(s[3], 45);
    EXPECT_EQ(w, result);
  }
}

TEST(Files, AtomicWriteAndConfigDir) {
  std::string tmpl = std::filesystem::temp_directory_path() / "vexal_base_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
  std::string dir = std::string(tmpl) + "/a/b";
  std::string path = dir + "/save.json";
  ASSERT_TRUE(WriteFileAtomic(path, "one").ok());
  // The second write replaces the content and also narrows the mode from the default 0644 to 0600.
  ASSERT_TRUE(WriteFileAtomic(path, "two", 0600).ok());
  EXPECT_EQ(*ReadFile(path), "two");
  EXPECT_FALSE(FileExists(path + ".tmp"));
  struct stat st {};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(dir.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The file holds three bytes, one more than the limit given.
  EXPECT_FALSE(ReadFile(path, 2).ok());
  EXPECT_FALSE(ReadFile(dir + "/missing").ok());
  EXPECT_FALSE(ReadFile(dir).ok());

  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(*UserConfigDir(), "/x/conf");
  // A relative path is an error and does not fall back to HOME, while an empty value does.
  setenv("XDG_CONFIG_HOME", "rel", 1);
  EXPECT_FALSE(UserConfigDir().ok());
  setenv("XDG_CONFIG_HOME", "", 1);
  setenv("HOME", "/home/p", 1);
  EXPECT_EQ(*UserConfigDir(), "/home/p/.config");
  std::filesystem::remove_all(tmpl);
}

}  // namespace
}  // namespace base
