// The command line, through the real executable.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "app/testing_util.h"

namespace app {
namespace {

using apptest::runVexal;

TEST(CommandLine, VersionPrintsOnlyTheBuildLine) {
  apptest::TempDir d;
  for (std::vector<std::string> args : {std::vector<std::string>{"-version"},
                                        {"--version", "-connect", "127.0.0.1:1", "-cpuprofile", "p.prof",
                                         "-screenshot", "s.png", "-record", "r.replay"}}) {
    auto r = runVexal(args, d.path, {"DISPLAY="});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(std::regex_match(r.out, std::regex("Vexal [^ \n]+( \\([0-9a-z]+(, [0-9TZ:-]+)?\\))?\n")))
        << r.out;
    EXPECT_EQ(r.err, "");
  }
  for (const char* f : {"p.prof", "s.png", "r.replay"}) {
    EXPECT_FALSE(std::filesystem::exists(d.path + "/" + f)) << f;
  }
}

TEST(CommandLine, HelpAndBadFlags) {
  apptest::TempDir d;
  auto help = runVexal({"-h"}, d.path);
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("Usage of "), std::string::npos);
  EXPECT_NE(help.out.find("  -version\n    \tprint the build version and exit (default false)\n"),
            std::string::npos);
  EXPECT_EQ(runVexal({"--help"}, d.path).out, help.out);

  struct Case {
    std::vector<std::string> args;
    std::string first;
  } cases[] = {
      {{"-nosuch"}, "flag provided but not defined: -nosuch\n"},
      {{"-shotframes", "x"}, "invalid value \"x\" for flag -shotframes: parse error\n"},
      {{"-version", "-winw"}, "flag needs an argument: -winw\n"},
  };
  for (const Case& c : cases) {
    auto r = runVexal(c.args, d.path);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.first + help.out) << c.first;
  }
}

}  // namespace
}  // namespace app
