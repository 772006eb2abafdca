/*
 * Runs a table of addresses through CheckAddress, then hands each refused one to Dial, which must
 * fail with the same text. Port limits are then tried on ValidPort alone, and Listen is shown to
 * refuse a port out of range.
 */
#include "transport/address.h"

#include <gtest/gtest.h>

#include "transport/tcp.h"

namespace transport {
namespace {

TEST(Address, PortsAreCheckedBeforeAnythingIsDialled) {
  // The twenty-digit port is refused at its fifth digit, when the value reaches 99999, so the sum
  // never gets near overflowing.
  struct Case {
    const char* addr;
    const char* err;  // "" when the address passes
  } cases[] = {
      {"127.0.0.1:7000", ""},
      {"localhost:1", ""},
      {"host:65535", ""},
      {"host:07000", ""},
      {"[::1]:7000", ""},
      {":7000", ""},
      {"127.0.0.1:99999", "bad port \"99999\" in \"127.0.0.1:99999\": want 1-65535"},
      {"127.0.0.1:65536", "bad port \"65536\" in \"127.0.0.1:65536\": want 1-65535"},
      {"127.0.0.1:0", "bad port \"0\" in \"127.0.0.1:0\": want 1-65535"},
      {"127.0.0.1:abc", "bad port \"abc\" in \"127.0.0.1:abc\": want 1-65535"},
      {"127.0.0.1:-1", "bad port \"-1\" in \"127.0.0.1:-1\": want 1-65535"},
      {"127.0.0.1:+80", "bad port \"+80\" in \"127.0.0.1:+80\": want 1-65535"},
      {"127.0.0.1: 80", "bad port \" 80\" in \"127.0.0.1: 80\": want 1-65535"},
      {"127.0.0.1:", "bad port \"\" in \"127.0.0.1:\": want 1-65535"},
      {"127.0.0.1:99999999999999999999", "bad port \"99999999999999999999\" in \"127.0.0.1:99999999999999999999\": want 1-65535"},
      {"localhost", "missing port in \"localhost\": want host:port"},
      {"[::1]", "missing port in \"[::1]\": want host:port"},
      {"", "missing port in \"\": want host:port"},
  };
  for (const Case& c : cases) {
    const base::Status s = CheckAddress(c.addr);
    // A status converts to true when it holds no error, so error() is read only on failure.
    EXPECT_EQ(s ? "" : s.error().Text(), c.err) << c.addr;
    // Addresses that pass stop here, so the test dials none of them and needs no listener.
    if (*c.err == 0) continue;
    // Neither side of a connection gets past the check.
    auto d = Dial(c.addr);
    ASSERT_FALSE(d.ok()) << c.addr;
    EXPECT_EQ(d.error().Text(), c.err);
  }
  EXPECT_TRUE(ValidPort("1"));
  EXPECT_TRUE(ValidPort("65535"));
  // "00000" is digits alone but names 0, below ValidPort's minimum of 1; "7e3" and "7000 " fail on
  // one character.
  for (const char* bad : {"", "0", "00000", "65536", "7e3", "7000 "}) EXPECT_FALSE(ValidPort(bad)) << bad;

  // A listener may ask for port 0 (the system picks); nothing out of range listens.
  EXPECT_TRUE(CheckAddress("127.0.0.1:0", true));
  auto ln = Listen("127.0.0.1:99999");
  ASSERT_FALSE(ln.ok());
  // The range starts at 0 here, where Dial's text says 1.
  EXPECT_EQ(ln.error().Text(), "bad port \"99999\" in \"127.0.0.1:99999\": want 0-65535");
}

}  // namespace
}  // namespace transport
