/*
 * Checks the flag parser together with the executable's real flag table, so a changed name,
 * default or limit shows up here as well as a change in parsing. Each test fills an Options
 * through the parse helper, or renders the table with Usage, and compares fields, error texts or
 * parts of the output.
 */
#include <gtest/gtest.h>

#include "app/cmdline.h"
#include "app/flags.h"

namespace app {
namespace {

// The table is gone when this returns, but its pointers led into o, so the results stay with the
// caller.
base::Result<ParseOutcome> parse(Options& o, std::vector<std::string> args) {
  auto flags = CommandLineFlags(o);
  return ParseFlags(flags, args);
}

TEST(Flags, DefaultsOfEveryFlag) {
  Options o;
  ASSERT_TRUE(parse(o, {}).ok());
  // Pins the table's size: adding or removing a flag means updating this number and the defaults
  // checked here.
  EXPECT_EQ(CommandLineFlags(o).size(), 25u);
  EXPECT_EQ(o.ships, "data/ships.toml");
  EXPECT_EQ(o.ship, "warbird");
  EXPECT_EQ(o.bot, "javelin");
  EXPECT_EQ(o.bot2, "leviathan");
  EXPECT_EQ(o.bot3, "warbird");
  EXPECT_EQ(o.shotframes, 120);
  EXPECT_EQ(o.seed, 1);
  EXPECT_EQ(o.winw, 1280);
  EXPECT_EQ(o.winh, 720);
  EXPECT_EQ(o.maxh, 0);
  EXPECT_EQ(o.name, "You");
  EXPECT_EQ(o.mode, "ffa");
  EXPECT_EQ(o.launcherfont, 4);
  EXPECT_EQ(o.music, 0);
  EXPECT_FALSE(o.stats || o.shotlauncher || o.version);
  // The joined text is empty only if each of these strings is empty.
  EXPECT_EQ(o.screenshot + o.map + o.cpuprofile + o.connect + o.record + o.launcherstyle + o.replay, "");
}

TEST(Flags, EveryWayOfWritingAFlag) {
  Options o;
  // Mixes one and two dashes, "=" and separate values. The seed is the lowest int64_t, the edge of
  // the sign handling, and "-name=" must set an empty name without taking "-version=false" as its
  // value.
  ASSERT_TRUE(parse(o, {"-map", "a.txt", "--ship=spider", "-stats", "--shotlauncher=true",
                        "-seed=-9223372036854775808", "--winw", "640", "-name=", "-version=false",
                        "-record", "-screenshot"})
                  .ok());
  EXPECT_EQ(o.map, "a.txt");
  EXPECT_EQ(o.ship, "spider");
  EXPECT_TRUE(o.stats);
  EXPECT_TRUE(o.shotlauncher);
  EXPECT_EQ(o.seed, INT64_MIN);
  EXPECT_EQ(o.winw, 640);
  EXPECT_EQ(o.name, "");
  EXPECT_FALSE(o.version);
  // A string flag takes the next word whatever it looks like.
  EXPECT_EQ(o.record, "-screenshot");
  // The word "-screenshot" was used up as the value of -record, so its own flag keeps the default.
  EXPECT_EQ(o.screenshot, "");
}

TEST(Flags, MaxhTakesAnyIntegerAndZeroOrLessIsUncapped) {
  // Two values start with a dash and must still be read as values. -2147483648 is the lowest int,
  // and -maxh has no minimum in the table, unlike -winw and -winh.
  for (const char* v : {"-1", "0", "-2147483648", "900"}) {
    Options o;
    ASSERT_TRUE(parse(o, {"-maxh", v}).ok()) << v;
    EXPECT_EQ(o.maxh, std::stoi(v));
  }
}

TEST(Flags, HelpStopsParsing) {
  for (const char* h : {"-h", "-help", "--help"}) {
    Options o;
    // The unknown flag after the help flag would be an error if parsing went on, so a Help result
    // shows that it stopped there.
    auto r = parse(o, {"-stats", h, "-nosuch"});
    ASSERT_TRUE(r.ok()) << h;
    EXPECT_EQ(*r, ParseOutcome::Help) << h;
  }
}

// Whole messages are compared, so rewording one in the parser means changing it here. The cases
// cover unknown flags, missing values, bad numbers and booleans, both range limits, the minimum of
// 1, stray words and malformed dashes.
TEST(Flags, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string text;
  } cases[] = {
      {{"-nosuch"}, "flag provided but not defined: -nosuch"},
      {{"--nosuch=1"}, "flag provided but not defined: -nosuch"},
      {{"-map"}, "flag needs an argument: -map"},
      {{"-shotframes", "ten"}, "invalid value \"ten\" for flag -shotframes: parse error"},
      {{"-shotframes=1.5"}, "invalid value \"1.5\" for flag -shotframes: parse error"},
      {{"-bots="}, "invalid value \"\" for flag -bots: parse error"},
      {{"-bots", "--3"}, "invalid value \"--3\" for flag -bots: parse error"},
      {{"-winw", "2147483648"}, "invalid value \"2147483648\" for flag -winw: value out of range"},
      {{"-seed", "9223372036854775808"},
       "invalid value \"9223372036854775808\" for flag -seed: value out of range"},
      {{"-winh", "0"}, "invalid value \"0\" for flag -winh: must be at least 1"},
      {{"-stats=yes"}, "invalid boolean value \"yes\" for -stats: parse error"},
      {{"-stats", "false"}, "unexpected argument \"false\""},
      {{"--", "x"}, "unexpected argument \"x\""},
      {{"---x"}, "bad flag syntax: ---x"},
      {{"-=1"}, "bad flag syntax: -=1"},
  };
  for (const Case& c : cases) {
    // A fresh Options for each case, so no values carry over from one failed parse to the next.
    Options o;
    auto r = parse(o, c.args);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error().Text(), c.text);
  }
}

TEST(Flags, UsageListsEveryFlagWithHelpAndDefault) {
  Options o;
  auto flags = CommandLineFlags(o);
  std::string u = Usage("vexal", flags);
  // rfind from position 0 can match only at the start, so this checks that the text begins with
  // the heading.
  EXPECT_EQ(u.rfind("Usage of vexal:\n", 0), 0u);
  for (const Flag& f : flags) {
    // A loose check, since "-bot" is also found inside "-bot2"; the exact entries below pin the
    // layout.
    EXPECT_NE(u.find("  -" + f.name), std::string::npos) << f.name;
    EXPECT_NE(u.find(f.help), std::string::npos) << f.name;
  }
  // A number's default is printed bare, while the string default in the next check is quoted.
  EXPECT_NE(u.find("  -shotframes int\n    \tframes to render before the screenshot (default 120)\n"),
            std::string::npos);
  EXPECT_NE(u.find("  -ship string\n    \twhich ship the player flies (default \"warbird\")\n"),
            std::string::npos);
  // The line break right after the name shows that a boolean gets no type word.
  EXPECT_NE(u.find("  -stats\n"), std::string::npos);
  // Recordings play back through this executable; no other command is named.
  EXPECT_NE(u.find("  -record string\n    \trecord this single-player session to a .replay file (deterministic "
                   "playback via vexal -replay) (default \"\")\n"),
            std::string::npos);
  EXPECT_EQ(u.find("cmd/"), std::string::npos);
  // Sorted by name.
  EXPECT_LT(u.find("  -bot string"), u.find("  -bot2 string"));
  // The table lists winw before winh, so this order can come only from the sort.
  EXPECT_LT(u.find("  -winh int"), u.find("  -winw int"));
}

// -winw and -winh tell whether they were given, which the window's full-screen mode follows.
TEST(Flags, AWindowSizeGivenIsKnownFromTheDefault) {
  // One Options serves all the parses below, so each also shows that the one before left nothing
  // behind.
  Options o;
  ASSERT_TRUE(parse(o, {}).ok());
  EXPECT_FALSE(o.sized);
  ASSERT_TRUE(parse(o, {"-winh", "600"}).ok());
  EXPECT_TRUE(o.sized);
  // Giving only the height sets sized while the width stays at its default.
  EXPECT_EQ(o.winw, 1280);
  ASSERT_TRUE(parse(o, {"-winw=800"}).ok());
  EXPECT_TRUE(o.sized);
  ASSERT_TRUE(parse(o, {"-stats"}).ok());
  EXPECT_FALSE(o.sized) << "a parse starts from the defaults";
}

}  // namespace
}  // namespace app
