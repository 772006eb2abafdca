/*
 * Checks the token store through real files in temporary folders, so path, format, mode and
 * refusals are seen as they land on disk. Each test saves or wipes entries and then reads back
 * both the raw bytes and the parsed table. That shows when a file is rewritten, when it is left
 * alone and when it is moved aside.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "app/testing_util.h"
#include "app/tokens.h"
#include "base/files.h"

namespace app {
namespace {

struct statInfo {
  ino_t ino = 0;
  mode_t mode = 0;
};
// A path that cannot be read gives zeros, so a missing file fails the mode check instead of
// passing it. The mask drops the file type bits and keeps the permissions.
statInfo statOf(const std::string& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mode & 07777};
}

TEST(Tokens, PathUnderTheConfigFolder) {
  apptest::TempDir d;
  setenv("XDG_CONFIG_HOME", d.path.c_str(), 1);
  EXPECT_EQ(tokenFilePath(), d.path + "/vexal/tokens.json");
  unsetenv("XDG_CONFIG_HOME");
}

TEST(Tokens, StoredPrivatelySortedAndPerAddressText) {
  apptest::TempDir d;
  const std::string path = d.path + "/vexal/tokens.json";
  EXPECT_TRUE(loadTokens(path).empty());
  // Saved in reverse order, so the expected text below also proves the sorting.
  saveToken(path, "localhost:7000", "tok-b");
  saveToken(path, "127.0.0.1:7000", "tok-a");
  saveToken(path, "empty:1", "");  // a server without accounts gives none
  EXPECT_EQ(apptest::readAll(path),
            "{\n  \"127.0.0.1:7000\": \"tok-a\",\n  \"localhost:7000\": \"tok-b\"\n}");
  EXPECT_EQ(statOf(path).mode, 0600u);
  EXPECT_FALSE(base::FileExists(path + ".tmp"));
  EXPECT_EQ(loadTokens(path), (TokenTable{{"127.0.0.1:7000", "tok-a"}, {"localhost:7000", "tok-b"}}));

  // Neither the same token again nor forgetting an unknown address rewrites the file.
  const ino_t before = statOf(path).ino;
  // A write through a temporary file and a rename would give the path another inode, so an equal
  // number means no write took place.
  saveToken(path, "localhost:7000", "tok-b");
  wipeToken(path, "nosuch:1");
  EXPECT_EQ(statOf(path).ino, before);

  saveToken(path, "localhost:7000", "tok-c");
  wipeToken(path, "127.0.0.1:7000");
  EXPECT_EQ(loadTokens(path), (TokenTable{{"localhost:7000", "tok-c"}}));
  wipeToken(path, "localhost:7000");
  EXPECT_EQ(apptest::readAll(path), "{}");
}

TEST(Tokens, BrokenFileIsKeptAside) {
  // One text cut short, one valid JSON that is not an object, and one object whose value is not a
  // string.
  for (const char* broken : {"{\"a:1\": \"x\",", "[\"a\"]", "{\"a:1\": 5}"}) {
    apptest::TempDir d;
    const std::string path = d.path + "/tokens.json";
    ASSERT_TRUE(base::WriteFile(path, broken).ok());
    EXPECT_TRUE(loadTokens(path).empty()) << broken;
    // Wiping must leave an unreadable file alone; only the save below replaces it, after setting
    // the old bytes aside.
    wipeToken(path, "a:1");
    EXPECT_EQ(apptest::readAll(path), broken);

    saveToken(path, "b:2", "new");
    EXPECT_EQ(loadTokens(path), (TokenTable{{"b:2", "new"}})) << broken;
    int aside = 0;
    for (auto& e : std::filesystem::directory_iterator(d.path)) {
      if (e.path().filename().string().rfind("tokens.json.broken-", 0) == 0) {
        aside++;
        EXPECT_EQ(apptest::readAll(e.path()), broken);
      }
    }
    EXPECT_EQ(aside, 1) << broken;
  }
}

TEST(Tokens, NeverWritesAFileItCannotReadBack) {
  apptest::TempDir d;
  const std::string path = d.path + "/tokens.json";
  saveToken(path, "good:1", "tok-a");
  const std::string before = apptest::readAll(path);

  // A hostile server's huge token is not stored, and the log line does not carry it.
  const std::string huge(1 << 20, 'k');
  ::testing::internal::CaptureStderr();
  saveToken(path, "evil:2", huge);
  // One character over the limit is refused; the same address with exactly kMaxStoredToken
  // characters is stored further down.
  saveToken(path, "edge:3", std::string(kMaxStoredToken + 1, 'k'));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(apptest::readAll(path), before);
  EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 2) << logged;
  EXPECT_NE(logged.find("evil:2"), std::string::npos);
  EXPECT_EQ(logged.find("kkkk"), std::string::npos);
  saveToken(path, "edge:3", std::string(kMaxStoredToken, 'k'));
  EXPECT_EQ(loadTokens(path).size(), 2u);

  // A table just under the size limit reads back; the save that would take it over is refused,
  // and what was there stays readable.
  const std::string filler(kMaxTokenFileBytes - 3000, 'f');
  // With the JSON around it the file takes kMaxTokenFileBytes - 2983 bytes, so one more token of
  // full length crosses the limit.
  ASSERT_TRUE(base::WriteFile(path, nlohmann::json({{"old:1", filler}}).dump(2)).ok());
  EXPECT_EQ(loadTokens(path).size(), 1u);
  ::testing::internal::CaptureStderr();
  saveToken(path, "more:1", std::string(kMaxStoredToken, 't'));
  const std::string refused = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::count(refused.begin(), refused.end(), '\n'), 1) << refused;
  EXPECT_NE(refused.find("not written"), std::string::npos) << refused;
  EXPECT_EQ(loadTokens(path), (TokenTable{{"old:1", filler}}));
}

TEST(Tokens, NoPathNoFile) {
  saveToken("", "a:1", "t");
  wipeToken("", "a:1");
  EXPECT_TRUE(loadTokens("").empty());
}

}  // namespace
}  // namespace app
