// A server over the network is silent only when nothing at all arrives from it: a frame still
// arriving at an honest rate (a big map's answer on a slow link) is progress, and the silence is
// counted from its last byte.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "client/testing_test.h"
#include "transport/slowest_link.h"
#include "transport/testing.h"

namespace client {
namespace silence_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

struct Silence : FakeServer {
  transport::testing::ToldArrivals* conn = nullptr;
  void SetUp() override {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto rc = std::make_shared<transport::testing::ToldArrivals>(std::move(a));
    conn = rc.get();
    auto made = New(std::move(rc), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    c->SetClock([this] { return now; });
  }
};

// After the last whole message, a frame of 20 MB trickles in for 30 s at three times the slowest
// link's rate, a tenth of a second's bytes at a time; then nothing more comes. The client is not
// lost while it arrives, and is lost for silence as long after its last byte as the limit says.
TEST_F(Silence, AFrameStillArrivingIsNotSilenceWhichCountsFromItsLastByte) {
  join();
  ASSERT_TRUE(c->Ready());
  snapshot::World w;
  w.Tick = 1;
  w.Ships = {ship(1, {50, 50})};
  snapshot(w);  // the last whole message
  c->Poll();
  ASSERT_EQ(c->World().Tick, 1u);
  const uint64_t step = 3 * transport::kSlowestLink / 10;
  const Duration start = now;
  while (now - start < seconds(30)) {
    now += milliseconds(100);
    conn->arrive(step, 20'000'000);
    c->Poll();
    ASSERT_EQ(c->Lost(), "") << "after " << std::chrono::duration<double>(now - start).count()
                             << " s of a frame arriving";
  }
  const Duration last = now;
  std::optional<Duration> lostAfter;
  while (now - last < seconds(20) && !lostAfter) {
    now += milliseconds(100);
    c->Poll();
    if (!c->Lost().empty()) lostAfter = now - last;
  }
  ASSERT_TRUE(lostAfter) << "never lost once nothing came";
  EXPECT_EQ(c->Lost(), "nothing from the server for 10 s");
  EXPECT_GE(*lostAfter, kSilenceLimit - seconds(1));
  EXPECT_LE(*lostAfter, kSilenceLimit + milliseconds(200));
}

}  // namespace
}  // namespace silence_test
}  // namespace client
