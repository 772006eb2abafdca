// A recording may not decode to more than the reader's bound: its commands written as empty
// records (one byte each in the file, a whole command each in memory) count at their size.
#include <gtest/gtest.h>

#include <string>

#include "recordstream/held_testing.h"
#include "replay/recorder.h"

namespace replay {
namespace {

TEST(HeldBound, ARecordingOfEmptyCommandsPastTheBoundIsRefused) {
  // A pilot save of all but 1 MiB of the bound, then the commands.
  const uint64_t save = recordstream::kMaxHeld - (1 << 20);
  const uint64_t at =
      recordstream::heldtest::MostWithinBound<Recording>("Commands", sizeof(RecordedCmd), "Save", save);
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
    auto r = Decode(recordstream::heldtest::EmptyList("Commands", c.commands, "Save", save));
    EXPECT_EQ(r.ok() ? "ok" : r.error().Text(), c.error) << c.what;
    if (r.ok()) {
      EXPECT_EQ(r->Commands.size(), c.commands) << c.what;
    }
  }
}

}  // namespace
}  // namespace replay
