/*
 * Samples a busy loop in the test process and has google-pprof, which must be on the PATH, read
 * the file back, then checks the error text for a path that cannot be created.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

#include "app/profile.h"
#include "app/testing_util.h"

namespace app {
namespace {

TEST(CPUProfile, WritesAProfileThatPprofReads) {
  apptest::TempDir d;
  const std::string path = d.path + "/cpu.prof";
  ASSERT_TRUE(StartCPUProfile(path).ok());
  // volatile keeps the loop from being optimized away, which would leave no CPU time to sample.
  volatile double sink = 0;
  for (int k = 0; k < 30'000'000; k++) sink = sink + std::sqrt(static_cast<double>(k));
  StopCPUProfile();
  ASSERT_GT(std::filesystem::file_size(path), 0u);

  char self[4096] = {};
  // readlink adds no terminator; the zeroed last byte ends the string.
  ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
  const std::string cmd = "google-pprof --raw " + std::string(self) + " " + path + " > " + d.path +
                          "/raw.txt 2>" + d.path + "/raw.err";
  ASSERT_EQ(std::system(cmd.c_str()), 0) << apptest::readAll(d.path + "/raw.err");
  EXPECT_NE(apptest::readAll(d.path + "/raw.txt").find("--- profile"), std::string::npos);
}

TEST(CPUProfile, UncreatableFile) {
  auto s = StartCPUProfile("/nonexistent-dir/cpu.prof");
  ASSERT_FALSE(s.ok());
  EXPECT_EQ(s.error().Text(), "create cpu profile: open /nonexistent-dir/cpu.prof: No such file or directory");
}

}  // namespace
}  // namespace app
