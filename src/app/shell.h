// The process entry: parse the command line, pick one start path, run it, clean up after it.
#pragma once

#include "app/cmdline.h"
#include "base/result.h"

namespace app {

// Returns the exit status; fatal start-up failures end the process through the logger.
int Main(int argc, char** argv);

// The start paths after the command line. Each returns once its frame loop has ended and its
// after-loop work is done, having let go of every thread it started; an error is fatal.
base::Status runRemote(const Options& o);
base::Status runSingleScreenshot(const Options& o);
base::Status runLauncherScreenshot(const Options& o);
base::Status runRecordedPath(const Options& o);
base::Status runLauncherPath(const Options& o);
// Plays a recording back (no window) and prints one line: the steps played and the digest.
base::Status runReplayPath(const Options& o);

}  // namespace app
