#include "app/shell.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/exit_signals.h"
#include "app/log.h"
#include "app/profile.h"
#include "app/version.h"

namespace app {
namespace {

// The profiled part of start-up: every path but version and remote, first match wins.
base::Status runLocal(const Options& o) {
  if (!o.replay.empty()) return runReplayPath(o);
  if (!o.screenshot.empty() && o.shotlauncher) return runLauncherScreenshot(o);
  if (!o.screenshot.empty()) return runSingleScreenshot(o);
  if (!o.record.empty()) return runRecordedPath(o);
  return runLauncherPath(o);
}

}  // namespace

int Main(int argc, char** argv) {
  CatchExitSignals();
  Options o;
  const std::vector<Flag> flags = CommandLineFlags(o);
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const std::string program = argc > 0 ? argv[0] : "vexal";
  auto parsed = ParseFlags(flags, args);
  if (!parsed) {
    std::fprintf(stderr, "%s\n%s", parsed.error().Text().c_str(), Usage(program, flags).c_str());
    return 2;
  }
  if (*parsed == ParseOutcome::Help) {
    std::fputs(Usage(program, flags).c_str(), stdout);
    return 0;
  }
  if (o.version) {
    std::printf("%s\n", BuildLine().c_str());
    return 0;
  }
  if (!o.connect.empty()) {
    base::Status s = runRemote(o);
    if (!s) Fatal(s.error().Text());
    return 0;
  }
  const bool profiling = !o.cpuprofile.empty();
  if (profiling) {
    base::Status s = StartCPUProfile(o.cpuprofile);
    if (!s) Fatal(s.error().Text());
  }
  base::Status s = runLocal(o);
  if (!s) Fatal(s.error().Text());
  if (profiling) StopCPUProfile();
  // An arena still held somewhere (a thread that outlives main) has its last save written.
  FlushSavesForExit();
  return 0;
}

}  // namespace app
