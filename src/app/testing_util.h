// Test helpers: a scratch folder and running the built executable.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include "app/inprocess.h"

namespace app::apptest {

// A fresh folder under the test temp dir, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

// The per-user folder of a test: saves, tokens and host accounts land here, never in $HOME.
struct ConfigHome {
  TempDir dir;
  ConfigHome() { setenv("XDG_CONFIG_HOME", dir.path.c_str(), 1); }
  ~ConfigHome() { unsetenv("XDG_CONFIG_HOME"); }
};

// A quick single-player arena on the built-in tunables.
inline singleConfig QuickSingle() {
  singleConfig s;
  s.shipsPath = "/nonexistent/ships.toml";
  s.seed = 1;
  s.playerShip = "warbird";
  s.botShips = {"javelin", "leviathan", "warbird"};
  s.mode = "ffa";
  return s;
}

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out, err;
};

// Runs the executable with args in dir; env entries ("NAME=value") are added to the environment.
RunResult runVexal(const std::vector<std::string>& args, const std::string& dir,
                   const std::vector<std::string>& env = {});

std::string readAll(const std::string& path);

}  // namespace app::apptest
