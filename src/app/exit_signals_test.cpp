#include "app/exit_signals.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/files.h"
#include "loadout/save_writer.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A process ended by SIGTERM while its save is still being written: the save is on disk, and the
// process still ends by the signal.
TEST(ExitSignals, ASignalWaitsForTheSaveBeingWritten) {
  const std::string dir = std::filesystem::temp_directory_path() / ("vexal-signal-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string path = dir + "/save.json";
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CatchExitSignals();
    loadout::saveWriterOptions o;
    o.path = [path] { return base::Result<std::string>(path); };
    o.write = [](const std::string& p, std::string_view bytes) {
      std::this_thread::sleep_for(300ms);  // a busy disk
      return base::WriteFileAtomic(p, bytes, 0644);
    };
    auto* w = new loadout::saveWriter(o);  // never destroyed: only the signal's flush may write
    loadout::SaveState st;
    st.Money = 42;
    w->submit(loadout::saveJob{.reset = false, .state = st});
    ::raise(SIGTERM);
    std::this_thread::sleep_for(10s);
    ::_exit(3);
  }
  int status = 0;
  pid_t done = 0;
  for (int i = 0; i < 1000 && done == 0; i++) {
    done = ::waitpid(child, &status, WNOHANG);
    if (done == 0) std::this_thread::sleep_for(10ms);
  }
  if (done == 0) {
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    ADD_FAILURE() << "the child did not end";
  }
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  base::Result<std::string> saved = base::ReadFile(path, 1 << 20);
  ASSERT_TRUE(saved.ok());
  EXPECT_EQ(loadout::DecodeSave(*saved)->Money, 42);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace app
