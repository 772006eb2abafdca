/*
 * Checks finished strings from the formatter, then checks that an error built with %w keeps its
 * cause reachable. In the table test the Sprintf calls run while the array is built, and one loop
 * compares the results. The second test wraps a root error twice and looks for it at each level.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace base {
namespace {

TEST(Format, VerbsTable) {
  // The rounding rows depend on the stored binary value: 2.25 is an exact tie and goes to the even
  // digit, 2.2, while 2.675 is stored slightly below its decimal form and gives 2.67.
  struct Case {
    std::string got, want;
  } cases[] = {
      {Sprintf("%d", 200), "200"},
      {Sprintf("%d", -21), "-21"},
      {Sprintf("%5d|%-5d|%05d", 42, 42, -42), "   42|42   |-0042"},
      {Sprintf("%s and %q", "plain", "say \"hi\"\n"), "plain and \"say \\\"hi\\\"\\n\""},
      {Sprintf("%q", std::string("\x01\xff")), "\"\\x01\\xff\""},
      {Sprintf("%v", 2.0), "2"},
      {Sprintf("%v", 20.480000000000004), "20.480000000000004"},
      {Sprintf("%v", 0.1), "0.1"},
      {Sprintf("%v", 123456.0), "123456"},
      {Sprintf("%v", 1e6), "1e+06"},
      {Sprintf("%v", 1.5e-5), "1.5e-05"},
      {Sprintf("%v", 0.0001), "0.0001"},
      {Sprintf("%v", -0.0), "-0"},
      {Sprintf("%v", 0.1f), "0.1"},
      {Sprintf("%v %v", true, 7u), "true 7"},
      {Sprintf("%.1f", 2.25), "2.2"},
      {Sprintf("%.2f", 2.675), "2.67"},
      {Sprintf("%.0f", 0.5), "0"},
      {Sprintf("%6.2f|%-6.1f|", 3.14159, -1.25), "  3.14|-1.2  |"},
      {Sprintf("%.1f", std::nan("")), "NaN"},
      {Sprintf("%v", -std::numeric_limits<double>::infinity()), "-Inf"},
      {Sprintf("%x %X", 255, 255u), "ff FF"},
      {Sprintf("100%%"), "100%"},
      {Sprintf("%d"), "%!d(MISSING)"},
      {Sprintf("%d", "text"), "%!d(BADTYPE)"},
      {Sprintf("%c", 0x263A), "\xe2\x98\xba"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.want);
}

TEST(Format, ErrorfWrapsCause) {
  Error root("no such file");
  Error wrapped = Errorf("load map: %w", root);
  EXPECT_EQ(wrapped.Text(), "load map: no such file");
  EXPECT_TRUE(wrapped.Is(root));
  Error twice = Error::Wrap("start", wrapped);
  EXPECT_EQ(twice.Text(), "start: load map: no such file");
  EXPECT_TRUE(twice.Is(root));
  // An unrelated error must not match, which shows that Is does more than report that some cause
  // exists.
  EXPECT_FALSE(twice.Is(Error("other")));
}

}  // namespace
}  // namespace base
