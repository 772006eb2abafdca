// Test helpers: a scratch folder and running the built executable.
#pragma once

#include <string>
#include <vector>

namespace app::apptest {

// A fresh folder under the test temp dir, removed by the destructor.
struct TempDir {
  TempDir();
  ~TempDir();
  std::string path;
};

struct RunResult {
  int status = -1;  // exit status, or -1 when the process did not exit normally
  std::string out, err;
};

// Runs the executable with args in dir; env entries ("NAME=value") are added to the environment.
RunResult runVexal(const std::vector<std::string>& args, const std::string& dir,
                   const std::vector<std::string>& env = {});

std::string readAll(const std::string& path);

}  // namespace app::apptest
