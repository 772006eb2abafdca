#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/files.h"
#include "loadout/manager.h"
#include "loadout/save_writer.h"
#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::Fixture;
using testing::indexOf;
using namespace std::chrono_literals;

// The writer's file writes, seen and held: while the gate is shut each write waits there (1 s at
// most, so a save made on the caller's thread shows as a test failure, not a hang).
struct heldWrites {
  std::mutex mu;
  std::condition_variable cv;
  bool open = true;
  int started = 0;
  std::vector<int64_t> money;  // the credits of each state written, in order
  std::vector<std::thread::id> threads;
  bool failing = false;
  std::vector<std::string> logged;

  saveWriterOptions options() {
    saveWriterOptions o;
    o.retryEvery = 5ms;
    o.log = [this](std::string_view line) {
      std::lock_guard<std::mutex> lock(mu);
      logged.emplace_back(line);
    };
    o.write = [this](const std::string& path, std::string_view bytes) -> base::Status {
      std::unique_lock<std::mutex> lock(mu);
      started++;
      threads.push_back(std::this_thread::get_id());
      cv.notify_all();
      cv.wait_for(lock, 1s, [this] { return open; });
      money.push_back(DecodeSave(bytes)->Money);
      if (failing) return base::Error("disk full");
      return base::WriteFileAtomic(path, bytes, 0644);
    };
    return o;
  }
  void shut() {
    std::lock_guard<std::mutex> lock(mu);
    open = false;
  }
  void release() {
    {
      std::lock_guard<std::mutex> lock(mu);
      open = true;
    }
    cv.notify_all();
  }
  int startedSoFar() {
    std::lock_guard<std::mutex> lock(mu);
    return started;
  }
  bool waitStarted(int n) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, 5s, [&] { return started >= n; });
  }
  std::vector<int64_t> written() {
    std::lock_guard<std::mutex> lock(mu);
    return money;
  }
};

// An arena of the fixture whose saves go through w (declared first, so it outlives the writer).
struct Held : Fixture {
  heldWrites& w;
  explicit Held(heldWrites& writes) : w(writes) {
    m.saveOptions = w.options();
    m.CaptureInitial();
    m.SetLocalSave(true);
  }
  // A kill of the local pilot's whose save the writer holds at the gate.
  void heldKill(int64_t credits) {
    w.shut();
    const int before = w.startedSoFar();
    m.AwardKillTo(*player, credits, 1, "Vega");
    ASSERT_TRUE(w.waitStarted(before + 1));
  }
  int64_t savedMoney() { return DecodeSave(base::ReadFile(config.save()).value())->Money; }
};

TEST(SaveWriter, TheCallerNeverWaitsOnTheWrite) {
  heldWrites w;
  Held a(w);
  // The kill is credited while its save is still held on the writer's thread.
  a.heldKill(100);
  EXPECT_EQ(a.m.pp()->money, 100);
  EXPECT_NE(w.threads[0], std::this_thread::get_id());
  EXPECT_FALSE(base::FileExists(a.config.save()));
  w.release();
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(a.savedMoney(), 100);
}

TEST(SaveWriter, TheNewestStateReplacesOneNotYetWritten) {
  heldWrites w;
  Held a(w);
  a.heldKill(1);
  for (int i = 0; i < 3; i++) a.m.AwardKillTo(*a.player, 10, 1, "Vega");
  w.release();
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(w.written(), (std::vector<int64_t>{1, 31}));
  EXPECT_EQ(a.savedMoney(), 31);

  // A reset drops the state waiting before it, and the file goes.
  a.heldKill(5);
  a.m.AwardKillTo(*a.player, 5, 1, "Vega");
  a.m.ResetAll();
  w.release();
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(w.written(), (std::vector<int64_t>{1, 31, 36}));
  EXPECT_FALSE(base::FileExists(a.config.save()));
  EXPECT_TRUE(base::FileExists(a.config.path + "/vexal/save.reset"));
}

TEST(SaveWriter, TheLastStateIsWrittenBeforeTheWriterGoes) {
  heldWrites w;
  {
    Held a(w);
    a.heldKill(1);
    a.m.RecordDeath(*a.player, "Vega");
    a.m.AwardKillTo(*a.player, 41, 1, "Mauler");
    // An exit that runs no destructors (a signal) flushes every writer there is.
    std::thread opener([&] {
      std::this_thread::sleep_for(20ms);
      w.release();
    });
    FlushSaves(std::chrono::steady_clock::now() + 5s);
    opener.join();
    EXPECT_EQ(w.written(), (std::vector<int64_t>{1, 42}));
    EXPECT_EQ(a.savedMoney(), 42);

    // Going with a write pending waits for it.
    a.heldKill(1);
    a.m.AwardKillTo(*a.player, 1, 1, "Vega");
    w.release();
    a.m.saves.reset();
    EXPECT_EQ(a.savedMoney(), 44);
    // The arena's exit save waits too.
    a.heldKill(1);
    w.release();
    ASSERT_TRUE(a.m.FlushSave().ok());
    EXPECT_EQ(a.savedMoney(), 45);
  }
}

TEST(SaveWriter, AFailedWriteIsReportedAndRetried) {
  heldWrites w;
  w.failing = true;
  w.shut();
  Held a(w);
  // The outcome comes back from the writer: the hand-off itself does not wait for it.
  EXPECT_TRUE(a.m.Save().ok());
  ASSERT_TRUE(w.waitStarted(1));
  w.release();
  base::Status st = a.settle();
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().Text().find("disk full"), std::string::npos);
  // Retries fail quietly; the next save reports the failure standing.
  ASSERT_TRUE(w.waitStarted(3));
  EXPECT_FALSE(a.m.Save().ok());
  {
    std::lock_guard<std::mutex> lock(w.mu);
    ASSERT_EQ(w.logged.size(), 1u);
    EXPECT_EQ(w.logged[0], "save: disk full; the pilot stays in memory and the write is retried");
  }
  EXPECT_FALSE(base::FileExists(a.config.save()));

  // The retry writes the state that failed once the disk works again.
  a.m.pp()->money = 7;
  {
    std::lock_guard<std::mutex> lock(w.mu);
    w.failing = false;
  }
  for (int i = 0; i < 500 && !base::FileExists(a.config.save()); i++) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(a.savedMoney(), 0);  // the state that failed, unchanged: nothing was handed over since
  std::lock_guard<std::mutex> lock(w.mu);
  EXPECT_EQ(w.logged.back(), "save: written again");
}

TEST(SaveWriter, AGuestsChangesLeaveTheLocalSaveAlone) {
  heldWrites w;
  Held a(w);
  sim::Ship& ann = a.m.AddHuman("Ann", 1);
  sim::Ship& bo = a.m.AddHuman("Bo", 2);
  a.m.pilotOf(ann)->money = 100000;
  // A kill between two guests, a prize and trades of theirs.
  a.m.AwardKillTo(ann, 50, 2, "Bo");
  a.m.RecordDeath(bo, "Ann");
  a.m.AwardPrizeTo(ann, 300, "ffa");
  EXPECT_TRUE(a.m.BuyItem(ann, "Gun", indexOf("Gun", "Gamma Ray")));
  a.m.SellItem(ann, "Gun");
  EXPECT_TRUE(a.m.BuyShipFor(ann, "javelin"));
  a.m.GiveTestGrantTo(bo);
  ASSERT_TRUE(a.settle().ok());
  EXPECT_TRUE(w.written().empty());
  // A guest killing the local pilot, and a bot's items (which the save holds), do.
  a.m.RecordDeath(*a.player, "Ann");
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(w.written().size(), 1u);
  EXPECT_TRUE(a.m.BuyItem(*a.bot, "Gun", indexOf("Gun", "Gamma Ray")));
  ASSERT_TRUE(a.settle().ok());
  EXPECT_EQ(w.written().size(), 2u);
}

}  // namespace
}  // namespace loadout
