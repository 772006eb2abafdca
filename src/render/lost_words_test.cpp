// The words a guest reads when its game's link ends: a host that quit says so, a lost link says
// what was lost.
#include "render/lost_words.h"

#include <gtest/gtest.h>

namespace render {
namespace {

TEST(LostWords, AHostThatQuitIsToldApartFromALostLink) {
  const std::string reset = std::strerror(ECONNRESET);
  const struct {
    std::string why, want;
  } cases[] = {
      {"peer closed the connection", "the host at h:7000 ended the game"},
      {"read: " + reset, "the host at h:7000 ended the game"},
      {"write: " + reset, "the host at h:7000 ended the game"},
      {"peer closed the connection inside a frame", "connection to h:7000 lost: peer closed the connection inside a frame"},
      {"nothing from the server for 10 s", "connection to h:7000 lost: nothing from the server for 10 s"},
      {"server refused: server busy", "connection to h:7000 lost: server refused: server busy"},
  };
  for (const auto& c : cases) EXPECT_EQ(lostWords("h:7000", c.why), c.want) << c.why;
}

}  // namespace
}  // namespace render
