// The executable's 25 command-line flags.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/flags.h"

namespace app {

struct Options {
  std::string ships, ship, bot, bot2, bot3;
  std::string screenshot;
  int shotframes = 0;
  int64_t seed = 0;
  std::string map;
  bool stats = false;
  std::string cpuprofile;
  int bots = 0;
  int winw = 0, winh = 0, maxh = 0;
  bool sized = false;  // -winw or -winh given: a window of that size, never full screen
  std::string connect, name, mode, record, launcherstyle;
  int music = 0, launcherfont = 0;
  bool shotlauncher = false;
  bool version = false;
  std::string replay;
};

// The flag table over o's fields, in the order the flags are defined.
std::vector<Flag> CommandLineFlags(Options& o);

}  // namespace app
