#include "platform/pacer.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

TEST(UpdatePacer, ASlowFrameStillRunsEveryUpdateDue) {
  UpdatePacer p;
  EXPECT_EQ(p.Due(0), 1);  // the first frame follows one update
  struct Step {
    double elapsed;
    int due;
  } steps[] = {
      {1.0 / 60, 2},   // a frame at 60 a second: two updates
      {0.004, 0},      // half an update: it waits for the next frame
      {0.005, 1},
      {0.5, 60},       // a half-second frame (a flood being drawn): all of its 60 updates
      {1.0, 120},      // a whole second
      {7.0, 120},      // a stall: one second of updates is kept, the rest given up
      {-1.0, 0},       // a clock that ran back adds nothing
  };
  for (const Step& s : steps) EXPECT_EQ(p.Due(s.elapsed), s.due) << s.elapsed;
  p.Due(0.3);
  p.Drop();
  EXPECT_EQ(p.Due(0.004), 0);  // dropped: nothing left over
}

}  // namespace
}  // namespace platform
