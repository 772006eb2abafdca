#include <gtest/gtest.h>

#include <algorithm>

#include "base/utf8.h"
#include "server/session.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

TEST(Callsign, SanitizedAndMadeUnique) {
  struct Case {
    std::string in;
    std::vector<std::string> taken;
    std::string want;
  } cases[] = {
      {"ABCDEFGHIJKLMNOPQRST", {}, "ABCDEFGHIJKLMNOP"},
      {"\x01\x02\t  \x7f", {}, "Pilot"},
      {"  Vega  ", {}, "Vega"},
      {"Vega", {"Vega"}, "Vega2"},
      {"Vega", {"Vega", "Vega2"}, "Vega3"},
      {"V\xc3\xa9ga\xff", {}, "Vga"},  // non-ASCII and invalid bytes dropped
      {"", {"Pilot"}, "Pilot2"},
      {"ABCDEFGHIJKLMNOP", {"ABCDEFGHIJKLMNOP"}, "ABCDEFGHIJKLMNOP2"},  // the suffix may pass 16
  };
  for (const Case& c : cases) EXPECT_EQ(sanitizeCallsign(c.in, c.taken), c.want) << c.in;
}

TEST(ChatText, Sanitized) {
  EXPECT_EQ(sanitizeChat("  hi\tthere\x7f  "), "hithere");
  EXPECT_EQ(sanitizeChat(" \t \t "), "");
  EXPECT_EQ(sanitizeChat("bad\xff"), "bad\xef\xbf\xbd");  // the replacement character stays
  std::string longLine(200, 'x');
  EXPECT_EQ(sanitizeChat(longLine).size(), 120u);
  std::string wide;
  for (int i = 0; i < 130; i++) wide += "\xc3\xa9";
  EXPECT_EQ(base::RuneCount(sanitizeChat(wide)), 120u);  // characters, not bytes
}

// The cleaning as first written: every character decoded into a wide string, trimmed, then cut.
std::string plainChat(std::string_view text) {
  std::u32string kept;
  while (!text.empty()) {
    auto [r, size] = base::DecodeRune(text);
    text.remove_prefix(size > 0 ? size : 1);
    if (r >= 32 && r != 127) kept.push_back(r);
  }
  size_t b = 0, e = kept.size();
  while (b < e && base::IsSpace(kept[b])) b++;
  while (e > b && base::IsSpace(kept[e - 1])) e--;
  e = std::min(e, b + 120);
  std::string out;
  for (size_t i = b; i < e; i++) base::EncodeRune(&out, kept[i]);
  return out;
}

// The one-pass cleaning gives the plain one's lines around every edge: the 120th character and
// white space on either side of it, white space that is not ASCII, dropped characters in the
// trailing run, invalid bytes.
TEST(ChatText, OnePassMatchesThePlainCleaning) {
  const std::string pieces[] = {"a", " ", "\t", "\xc2\xa0", "\xe2\x80\x83", "\x7f", "\xff", "\xc3\xa9", "\n", "\xe3"};
  uint64_t seed = 12345;
  auto next = [&] {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return seed >> 33;
  };
  for (int n = 0; n < 3000; n++) {
    // A run of 110 to 130 letters mostly, then a tail of white space or more text.
    std::string text;
    const size_t head = 110 + next() % 21;
    for (size_t i = 0; i < head; i++) text += next() % 8 == 0 ? pieces[next() % 10] : "x";
    const size_t tail = next() % 12;
    for (size_t i = 0; i < tail; i++) text += pieces[1 + next() % 9];
    if (next() % 4 == 0) text = pieces[next() % 10] + std::string(" ") + text;
    ASSERT_EQ(sanitizeChat(text), plainChat(text)) << text;
  }
  for (const std::string& text : std::vector<std::string>{"", " ", std::string(120, 'x') + "  ", std::string(121, 'x') + " ",
                                  std::string(119, 'x') + "  y", "  " + std::string(120, 'x') + "\x01 z"}) {
    EXPECT_EQ(sanitizeChat(text), plainChat(text)) << text;
  }
}

TEST(TokenBucket, BurstThenRefill) {
  tokenBucket b;
  const Nanos s = 1'000'000'000;
  int allowed = 0;
  for (int i = 0; i < 21; i++) allowed += b.allow(0, 20, 15);
  EXPECT_EQ(allowed, 20);
  EXPECT_FALSE(b.allow(s / 30, 20, 15));  // half a token
  EXPECT_TRUE(b.allow(s / 10, 20, 15));
  tokenBucket chat;
  for (int i = 0; i < 4; i++) EXPECT_TRUE(chat.allow(0, 4, 0.7));
  EXPECT_FALSE(chat.allow(s, 4, 0.7));
  EXPECT_TRUE(chat.allow(s * 143 / 100, 4, 0.7));
}

}  // namespace
}  // namespace server
