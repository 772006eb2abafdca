#include "server/account.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "base/files.h"
#include "loadout/save_json.h"
#include "server/testing.h"

namespace server {
namespace {

using testing::TempDir;

loadout::PilotSave pilotWith(int64_t money) {
  loadout::PilotSave p;
  p.Money = money;
  p.Hull = "warbird";
  p.OwnedHulls = {"warbird"};
  p.Loadouts["warbird"] = {{"Gun", "Pea Shooter"}};
  return p;
}

// What the store logged. The account writer logs from its own thread, so the lines are guarded,
// and a test waits for the line it expects rather than for what the writer did before logging it.
struct Logged {
  struct Lines {
    std::mutex mu;
    std::condition_variable grew;
    std::vector<std::string> lines;
  };
  std::shared_ptr<Lines> shared = std::make_shared<Lines>();
  logFn sink() {
    auto l = shared;
    return [l](std::string_view s) {
      {
        std::lock_guard<std::mutex> lock(l->mu);
        l->lines.emplace_back(s);
      }
      l->grew.notify_all();
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> lock(shared->mu);
    return shared->lines;
  }
  // Waits (up to 10 s) until a logged line holds the text, and gives every line logged by then.
  std::vector<std::string> waitFor(std::string_view text) const {
    std::unique_lock<std::mutex> lock(shared->mu);
    shared->grew.wait_for(lock, std::chrono::seconds(10), [&] {
      return std::any_of(shared->lines.begin(), shared->lines.end(),
                         [&](const std::string& l) { return l.find(text) != std::string::npos; });
    });
    return shared->lines;
  }
};

accountWriterOptions logTo(logFn log, std::chrono::milliseconds retry = std::chrono::milliseconds(2000)) {
  accountWriterOptions o;
  o.log = std::move(log);
  o.retryEvery = retry;
  return o;
}

// A store on a clock the test moves.
struct Store {
  TempDir dir;
  std::string path = dir.path + "/sub/host-accounts.json";
  int64_t now = 1'000'000'000;
  Logged log;
  accountStore st = newAccountStore(path, logTo(log.sink()));
  Store() { st.clock = [this] { return now; }; }
  std::string file() {
    (void)st.settle();
    return base::ReadFile(path).value_or("<none>");
  }
};

TEST(Accounts, RoundTripThroughTheFile) {
  Store s;
  EXPECT_TRUE(base::FileExists(s.dir.path + "/sub"));  // the folder is made on construction
  s.st.put("b-token", pilotWith(20));
  s.st.put("a token/with \"odd\" form \xc3\xa9", pilotWith(10));
  s.st.flush(false);
  // Exactly what the JSON library writes for the whole object, keys ascending.
  loadout::savejson::Json whole = loadout::savejson::Json::object();
  whole["a token/with \"odd\" form \xc3\xa9"] = loadout::savejson::pilot(pilotWith(10));
  whole["b-token"] = loadout::savejson::pilot(pilotWith(20));
  EXPECT_EQ(s.file(), loadout::savejson::dump(whole));
  struct stat st {};
  ASSERT_EQ(::stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  accountStore again = newAccountStore(s.path);
  ASSERT_NE(again.get("a token/with \"odd\" form \xc3\xa9"), nullptr);
  EXPECT_EQ(*again.get("a token/with \"odd\" form \xc3\xa9"), pilotWith(10));
  EXPECT_EQ(*again.get("b-token"), pilotWith(20));
  EXPECT_EQ(again.get("c"), nullptr);
  EXPECT_FALSE(again.dirty);
  EXPECT_FALSE(base::FileExists(s.path + ".bad"));
  EXPECT_TRUE(s.log.lines().empty());
}

TEST(Accounts, TokensAreUsedAsTheyCome) {
  struct Case {
    std::string token;
    bool valid;
  };
  const Case cases[] = {
      {"", false},
      {std::string(256, 'a'), true},
      {std::string(257, 'a'), false},
      {"tok en", true},
      {"a/b", true},
      {"t\"k\n", true},
      {"\xc3\xa9", true},
      {std::string(128, '\0') + "x", true},
      {"\xff", false},
      {"\xc3", false},
  };
  for (const Case& c : cases) EXPECT_EQ(validToken(c.token), c.valid) << c.token.size();
  Store s;
  s.st.put("", pilotWith(1));
  EXPECT_TRUE(s.st.accounts.empty());
  EXPECT_FALSE(s.st.dirty);
  const std::string t = mintToken();
  ASSERT_EQ(t.size(), 32u);
  EXPECT_EQ(t.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_NE(t, mintToken());
  EXPECT_TRUE(validToken(t));
}

TEST(Accounts, FlushAtMostEveryTwoSeconds) {
  Store s;
  s.st.put("a", pilotWith(1));
  s.st.flush(false);
  EXPECT_NE(s.file().find("\"money\": 1,"), std::string::npos);
  s.st.put("a", pilotWith(2));
  s.now += 1'999'999'999;
  s.st.flush(false);
  EXPECT_NE(s.file().find("\"money\": 1,"), std::string::npos);
  s.now += 1;
  s.st.flush(false);
  EXPECT_NE(s.file().find("\"money\": 2,"), std::string::npos);
  s.st.put("a", pilotWith(3));
  s.st.flush(true);  // forced: at once
  EXPECT_NE(s.file().find("\"money\": 3,"), std::string::npos);
  EXPECT_FALSE(s.st.dirty);
}

TEST(Accounts, FailedWriteIsRetriedWithoutFurtherChanges) {
  TempDir dir;
  const std::string blocker = dir.path + "/vexal";
  ASSERT_TRUE(base::WriteFile(blocker, "x").ok());  // the folder is a file: every write fails
  const std::string path = blocker + "/host-accounts.json";
  Logged log;
  accountStore st = newAccountStore(path, logTo(log.sink(), std::chrono::milliseconds(5)));
  st.put("a", pilotWith(5));
  st.flush(true);
  EXPECT_FALSE(st.settle().ok());
  EXPECT_FALSE(st.dirty);  // handed over: the writer owns the retry now
  ASSERT_TRUE(std::filesystem::remove(blocker));
  // One line when it fails, one when it works again: the second comes once the file is written.
  const std::vector<std::string> lines = log.waitFor("written again");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("retried"), std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].find("\"a\""), std::string::npos);  // no token in the log
  EXPECT_NE(base::ReadFile(path).value_or("").find("\"money\": 5,"), std::string::npos);
}

// Restores the file-size limit and SIGXFSZ when the test ends, however it ends.
struct fileSizeLimit {
  rlimit old{};
  void (*oldHandler)(int) = nullptr;
  explicit fileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old);
    oldHandler = signal(SIGXFSZ, SIG_IGN);  // a write past the limit fails instead of killing us
    rlimit lim = old;
    lim.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lim);
  }
  ~fileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
  }
};

TEST(Accounts, WriteFailingMidwayLeavesThePreviousFileWhole) {
  Store s;
  s.st.put("first", pilotWith(1));
  s.st.flush(true);
  const std::string before = s.file();
  ASSERT_NE(before.find("\"first\""), std::string::npos);
  for (int i = 0; i < 2000; i++) s.st.put("t" + std::to_string(i), pilotWith(i));
  {
    fileSizeLimit limit(64 << 10);  // the new file is far larger: its write stops part-way
    s.st.flush(true);
    EXPECT_FALSE(s.st.settle().ok());
  }
  EXPECT_EQ(base::ReadFile(s.path).value_or(""), before);
  EXPECT_FALSE(base::FileExists(s.path + ".tmp"));
  EXPECT_EQ(newAccountStore(s.path).accounts.size(), 1u);
  // The next change writes everything, the records of the failed write included.
  s.st.put("last", pilotWith(7));
  s.st.flush(true);
  EXPECT_TRUE(s.st.settle().ok());
  EXPECT_EQ(newAccountStore(s.path).accounts.size(), 2002u);
}

TEST(Accounts, WritesAreCoalescedAndOrderedWithAWipe) {
  Store s;
  for (int i = 0; i < 50; i++) {
    s.st.put("a", pilotWith(i));
    s.st.flush(true);
  }
  s.st.clear();
  s.st.put("b", pilotWith(9));
  s.st.flush(true);
  EXPECT_TRUE(s.st.settle().ok());
  accountStore again = newAccountStore(s.path);
  EXPECT_EQ(again.accounts.size(), 1u);
  ASSERT_NE(again.get("b"), nullptr);
  s.st.clear();
  EXPECT_TRUE(s.st.settle().ok());
  EXPECT_FALSE(base::FileExists(s.path));
}

TEST(Accounts, UnreadableFilesAreKeptAsideReadableOnesKeptWhole) {
  TempDir dir;
  const std::string path = dir.path + "/host-accounts.json";
  struct Case {
    const char* text;
    size_t kept;
    bool aside;
  };
  const Case cases[] = {
      {"{ not json", 0, true},
      {"[1, 2]", 0, true},
      {R"({"good": {"money": 7}, "bad": {"money": "lots"}})", 1, true},
      // Keys of any form are the host's own: nothing dropped, nothing renamed.
      {R"({"no/slash": {"money": 1}, "": {}, "sp ace": {"money": 2}})", 3, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path);
    ASSERT_TRUE(base::MakeDirs(dir.path).ok());
    ASSERT_TRUE(base::WriteFile(path, c.text).ok());
    Logged log;
    accountStore st = newAccountStore(path, logTo(log.sink()));
    EXPECT_EQ(st.accounts.size(), c.kept) << c.text;
    EXPECT_EQ(base::FileExists(path), !c.aside) << c.text;
    EXPECT_EQ(log.lines().size(), c.aside ? 1u : 0u) << c.text;
    if (!c.aside) {
      EXPECT_FALSE(st.dirty) << c.text;
      continue;
    }
    EXPECT_EQ(base::ReadFile(path + ".bad").value_or(""), c.text);
    // The next flush writes a fresh file beside the kept one, with the records that were read.
    st.put("fresh", pilotWith(1));
    st.flush(true);
    EXPECT_TRUE(st.settle().ok());
    EXPECT_EQ(newAccountStore(path).accounts.size(), c.kept + 1) << c.text;
    EXPECT_EQ(base::ReadFile(path + ".bad").value_or(""), c.text);
    // A second broken file does not overwrite the first one kept.
    ASSERT_TRUE(base::WriteFile(path, "]").ok());
    (void)newAccountStore(path, logTo(log.sink()));
    EXPECT_EQ(base::ReadFile(path + ".bad.2").value_or(""), "]");
  }
}

TEST(Accounts, UnreadableFileThatCannotMoveKeepsPilotsAndRetries) {
  TempDir dir;
  const std::string path = dir.path + "/host-accounts.json";
  const std::string text = R"({"good": {"money": 7}, "bad": 5})";
  ASSERT_TRUE(base::WriteFile(path, text).ok());
  auto movable = std::make_shared<std::atomic<bool>>(false);
  Logged log;
  accountWriterOptions o = logTo(log.sink(), std::chrono::milliseconds(5));
  o.moveAside = [movable](const std::string& p) { return movable->load() && moveAccountsAside(p); };
  accountStore st = newAccountStore(path, o);
  const std::vector<std::string> atStart = log.lines();
  ASSERT_EQ(atStart.size(), 1u);
  EXPECT_NE(atStart[0].find("cannot move"), std::string::npos) << atStart[0];
  ASSERT_NE(st.get("good"), nullptr);
  st.put("new", pilotWith(3));
  st.flush(true);
  EXPECT_FALSE(st.settle().ok());
  EXPECT_EQ(base::ReadFile(path).value_or(""), text);  // never written over
  movable->store(true);
  EXPECT_EQ(log.waitFor("written again").size(), 3u);  // then the write's failure, and its end
  EXPECT_NE(base::ReadFile(path).value_or("").find("\"new\""), std::string::npos);
  EXPECT_EQ(base::ReadFile(path + ".bad").value_or(""), text);
  accountStore again = newAccountStore(path);
  EXPECT_NE(again.get("good"), nullptr);
  EXPECT_NE(again.get("new"), nullptr);
}

TEST(Accounts, OverfullStoreKeepsTheMostRecentlySeen) {
  Store s;
  for (int i = 0; i < 10000; i++) s.st.put("t" + std::to_string(i), {});
  EXPECT_EQ(s.st.accounts.size(), 10000u);
  ASSERT_NE(s.st.get("t0"), nullptr);  // seen again: now among the newest
  s.st.put("extra", {});
  EXPECT_EQ(s.st.accounts.size(), 9000u);
  EXPECT_EQ(s.st.seen.size(), 9000u);
  EXPECT_NE(s.st.get("t0"), nullptr);
  EXPECT_NE(s.st.get("extra"), nullptr);
  EXPECT_EQ(s.st.get("t1"), nullptr);
  EXPECT_EQ(s.st.get("t1000"), nullptr);
  EXPECT_NE(s.st.get("t1002"), nullptr);
  s.st.flush(true);
  EXPECT_TRUE(s.st.settle().ok());
  EXPECT_EQ(newAccountStore(s.path).accounts.size(), 9000u);
}

}  // namespace
}  // namespace server
