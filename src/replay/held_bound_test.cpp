// A recording small on disk may not decode to more than the reader's bound: its list of commands
// written as empty records (one byte each in the file, a whole command each in memory).
#include <gtest/gtest.h>

#include <string>

#include "recordstream/held_testing.h"
#include "replay/recorder.h"

namespace replay {
namespace {

TEST(HeldBound, ARecordingOfEmptyCommandsPastTheBoundIsRefused) {
  const uint64_t at = recordstream::heldtest::MostWithinBound<Recording>("Commands", sizeof(RecordedCmd));
  struct Case {
    const char* what;
    uint64_t commands;
    std::string error;
  };
  const Case cases[] = {
      {"at the bound", at, "ok"},
      {"one past", at + 1,
       "replay: recordstream: field replay.Recording.Commands: decoded values would take more than "
       "67108864 bytes of memory"},
  };
  for (const Case& c : cases) {
    auto r = Decode(recordstream::heldtest::EmptyList("Commands", c.commands));
    EXPECT_EQ(r.ok() ? "ok" : r.error().Text(), c.error) << c.what;
    if (r.ok()) {
      EXPECT_EQ(r->Commands.size(), c.commands) << c.what;
    }
  }
}

}  // namespace
}  // namespace replay
