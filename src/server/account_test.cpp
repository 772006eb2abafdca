#include "server/account.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "base/files.h"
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

// A store on a clock the test moves.
struct Store {
  TempDir dir;
  std::string path = dir.path + "/sub/host-accounts.json";
  int64_t now = 1'000'000'000;
  accountStore st = newAccountStore(path);
  Store() { st.clock = [this] { return now; }; }
  std::string file() const { return base::ReadFile(path).value_or("<none>"); }
};

TEST(Accounts, RoundTripThroughTheFile) {
  Store s;
  EXPECT_TRUE(base::FileExists(s.dir.path + "/sub"));  // the folder is made on construction
  s.st.put("b-token", pilotWith(20));
  s.st.put("a_token", pilotWith(10));
  s.st.flush(false);
  const std::string text = s.file();
  EXPECT_LT(text.find("\"a_token\""), text.find("\"b-token\""));
  EXPECT_EQ(text.substr(0, 18), "{\n  \"a_token\": {\n ");
  EXPECT_NE(text.back(), '\n');
  struct stat st {};
  ASSERT_EQ(::stat(s.path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  accountStore again = newAccountStore(s.path);
  ASSERT_NE(again.get("a_token"), nullptr);
  EXPECT_EQ(*again.get("a_token"), pilotWith(10));
  EXPECT_EQ(*again.get("b-token"), pilotWith(20));
  EXPECT_EQ(again.get("c"), nullptr);
  EXPECT_FALSE(again.dirty);
}

TEST(Accounts, OnlyBoundedPlainTokens) {
  Store s;
  for (std::string bad : {std::string(), std::string(65, 'a'), std::string("a/b"), std::string("tok en"),
                          std::string("t\"k"), std::string("\xc3\xa9")}) {
    s.st.put(bad, pilotWith(1));
    EXPECT_FALSE(validToken(bad)) << bad;
  }
  EXPECT_TRUE(s.st.accounts.empty());
  EXPECT_FALSE(s.st.dirty);
  EXPECT_TRUE(validToken(std::string(64, 'Z')));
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

TEST(Accounts, FailedWriteIsTriedAgain) {
  Store s;
  const std::string blocker = s.dir.path + "/file";
  ASSERT_TRUE(base::WriteFile(blocker, "x").ok());
  s.st.path = blocker + "/host-accounts.json";  // its folder is a file: every write fails
  s.st.put("a", pilotWith(5));
  s.st.flush(true);
  EXPECT_TRUE(s.st.dirty);
  s.st.path = s.path;
  s.now += 2'000'000'000;
  s.st.flush(false);
  EXPECT_FALSE(s.st.dirty);
  EXPECT_NE(s.file().find("\"money\": 5,"), std::string::npos);
}

TEST(Accounts, UnreadableFilesAreKeptAside) {
  TempDir dir;
  const std::string path = dir.path + "/host-accounts.json";
  struct Case {
    const char* text;
    size_t kept;
  };
  const Case cases[] = {
      {"{ not json", 0},
      {"[1, 2]", 0},
      {R"({"good": {"money": 7}, "bad": {"money": "lots"}, "no/slash": {}})", 1},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path);
    ASSERT_TRUE(base::MakeDirs(dir.path).ok());
    ASSERT_TRUE(base::WriteFile(path, c.text).ok());
    accountStore st = newAccountStore(path);
    EXPECT_EQ(st.accounts.size(), c.kept) << c.text;
    EXPECT_FALSE(base::FileExists(path)) << c.text;
    EXPECT_EQ(base::ReadFile(path + ".bad").value_or(""), c.text);
    // The next flush writes a fresh file beside the kept one.
    st.put("fresh", pilotWith(1));
    st.flush(true);
    EXPECT_TRUE(base::FileExists(path));
    EXPECT_EQ(base::ReadFile(path + ".bad").value_or(""), c.text);
    // A second broken file does not overwrite the first one kept.
    ASSERT_TRUE(base::WriteFile(path, "]").ok());
    (void)newAccountStore(path);
    EXPECT_EQ(base::ReadFile(path + ".bad.2").value_or(""), "]");
  }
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
  s.st.clear();
  EXPECT_TRUE(s.st.accounts.empty());
  EXPECT_FALSE(s.st.dirty);
}

}  // namespace
}  // namespace server
