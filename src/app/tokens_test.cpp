#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/testing_util.h"
#include "app/tokens.h"
#include "base/files.h"

namespace app {
namespace {

struct statInfo {
  ino_t ino = 0;
  mode_t mode = 0;
};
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
  for (const char* broken : {"{\"a:1\": \"x\",", "[\"a\"]", "{\"a:1\": 5}"}) {
    apptest::TempDir d;
    const std::string path = d.path + "/tokens.json";
    ASSERT_TRUE(base::WriteFile(path, broken).ok());
    EXPECT_TRUE(loadTokens(path).empty()) << broken;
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

TEST(Tokens, NoPathNoFile) {
  saveToken("", "a:1", "t");
  wipeToken("", "a:1");
  EXPECT_TRUE(loadTokens("").empty());
}

}  // namespace
}  // namespace app
