// A TCP connection is turned away ("server busy") only after two receive turns in which it was
// read: a join still on its way when the host first looks, or one left unread while other sessions
// take the tick's budget, is not crowded out by idle connections however many come.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// A peer whose join lands only just after the host first reads it, as one sent a moment after
// the connection opened does.
class joinAfterFirstLook : public fakeConn {
 public:
  joinAfterFirstLook(std::shared_ptr<fakeWire> w, std::vector<uint8_t> join)
      : fakeConn(w), w_(std::move(w)), join_(std::move(join)) {}
  std::optional<std::vector<uint8_t>> TryRecv() override {
    if (!looked_) {
      looked_ = true;
      w_->in.push_back(join_);
      return std::nullopt;
    }
    return fakeConn::TryRecv();
  }

 private:
  std::shared_ptr<fakeWire> w_;
  std::vector<uint8_t> join_;
  bool looked_ = false;
};

TEST(PreJoin, AJoinerIsReadTwiceBeforeItCanBeTurnedAway) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  a->clock = [] { return Nanos(0); };  // no deadline or idle timeout comes into it
  // Joined sessions that always have a message of a whole pass's bytes waiting: a tick reads only
  // four of them, so a connection adopted behind them is read once in every ten ticks.
  constexpr size_t kFlooders = 40;
  std::vector<std::shared_ptr<fakeWire>> flooders = attachJoiners(*a, kFlooders, "f");
  auto topUp = [&] {
    for (auto& f : flooders) {
      while (f->in.size() < 2) f->in.push_back(std::vector<uint8_t>(kPassBytes, 0));
      f->out.clear();
    }
  };
  for (int tick = 0; tick < 100 && a->joinedCount() < static_cast<int64_t>(kFlooders); tick++) {
    a->Tick(0);
    topUp();
  }
  ASSERT_EQ(a->joinedCount(), static_cast<int64_t>(kFlooders));
  auto late = std::make_shared<fakeWire>();
  a->Attach(std::make_unique<joinAfterFirstLook>(late, joinMsg("late")));
  // Behind it an idle crowd arrives as fast as the host adopts.
  std::vector<std::shared_ptr<fakeWire>> crowd;
  for (int tick = 0; tick < 60 && late->out.empty() && !late->closed; tick++) {
    for (size_t i = 0; i < kAdoptPerTick; i++) crowd.push_back(attachFake(*a));
    a->Tick(0);
    topUp();
  }
  const std::vector<protocol::ServerMsg> got = decodeAll(late->out);
  ASSERT_FALSE(got.empty()) << "never answered";
  EXPECT_EQ(got[0].Kind, protocol::ServerJoinAck) << (got[0].Reject ? got[0].Reject->Reason : "");
  EXPECT_FALSE(closedBy(*a, *late));
}

}  // namespace
}  // namespace server
