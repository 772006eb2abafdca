// The largest messages a client makes, every text at its bound and none of it compressible, fit
// their frames with room to spare: a join the first frame's bound, any message a later one's.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "base/rng.h"
#include "base/utf8.h"
#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"

namespace protocol {
namespace {

// n characters drawn from the printable ASCII ones (a callsign, a token), or of four bytes each.
std::string printable(base::Rand& r, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) s.push_back(static_cast<char>(33 + r.Intn(94)));
  return s;
}
std::string wide(base::Rand& r, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; i++) base::EncodeRune(&s, static_cast<char32_t>(0x10000 + r.Intn(0x100000)));
  return s;
}

TEST(ClientFrames, TheLargestMessagesAClientMakesFitTheirFramesTwice) {
  base::Rand r(1);
  constexpr int64_t kLeast = std::numeric_limits<int64_t>::min();
  const ClientMsg join{.Kind = ClientJoin,
                       .Join = std::make_shared<JoinReq>(JoinReq{printable(r, kMaxCallsignBytes), printable(r, kMaxTokenBytes)})};
  // Every field of a command set at once, each name as long as a screen shows one (24
  // characters), longer than any of the game's tables holds.
  const ClientMsg cmd{.Kind = ClientCmd,
                      .Cmd = std::make_shared<Command>(Command{.Kind = 255,
                                                               .ShipID = ~uint64_t{0},
                                                               .Hull = wide(r, 24),
                                                               .Cat = wide(r, 24),
                                                               .Idx = kLeast,
                                                               .Freq = kLeast,
                                                               .Persona = wide(r, 24),
                                                               .Benched = true,
                                                               .Mode = wide(r, 24),
                                                               .Text = wide(r, kMaxChatRunes),
                                                               .Team = true,
                                                               .Value = -1.2345678901234567e300,
                                                               .ModeTarget = kLeast,
                                                               .ModePrize = kLeast})};
  const ClientMsg input{.Kind = ClientInput, .Input = std::make_shared<InputMsg>(InputMsg{~uint32_t{0}, {true, true, true, true, true, true, true, true}})};
  const struct {
    const char* what;
    const ClientMsg& m;
    uint32_t bound;
  } rows[] = {{"a join", join, kMaxJoinFrame}, {"a command", cmd, kMaxClientFrame}, {"an input", input, kMaxClientFrame}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<uint8_t> plain;
    ASSERT_TRUE(encodeTo(recordstream::TypeOf<ClientMsg>(), &row.m, false, plain).ok());
    auto wire = EncodeClient(row.m);
    ASSERT_TRUE(wire.ok());
    EXPECT_LE(2 * plain.size(), row.bound);
    EXPECT_LE(2 * wire->size(), row.bound);
    EXPECT_TRUE(DecodeClient(*wire).ok());
  }
}

}  // namespace
}  // namespace protocol
