#include <gtest/gtest.h>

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
