// The process entry: parse the command line, pick one start path, run it, clean up after it.
#pragma once

#include <functional>
#include <string>

#include "app/cmdline.h"
#include "app/join_wait.h"
#include "base/result.h"
#include "client/client.h"

namespace app {

// Returns the exit status; fatal start-up failures end the process through the logger.
int Main(int argc, char** argv);

// The start paths after the command line. Each returns once its frame loop has ended and its
// after-loop work is done, having let go of every thread it started; an error is fatal.
base::Status runRemote(const Options& o);
// The command-line join's wait: polls until the join is answered, while its answer is on its way
// at the slowest link's pace (see joinWait: 5 s without progress), telling how far it has come
// every few seconds, stores the account token for the address, then reports a server already lost
// before any window opens. pause runs between polls (10 ms of sleep).
base::Status awaitRemoteJoin(client::Client& c, const std::string& addr, joinWait wait,
                             const std::function<void()>& pause);
base::Status awaitRemoteJoin(client::Client& c, const std::string& addr);
base::Status runSingleScreenshot(const Options& o);
base::Status runLauncherScreenshot(const Options& o);
base::Status runRecordedPath(const Options& o);
base::Status runLauncherPath(const Options& o);
// Plays a recording back (no window) and prints one line: the steps played and the digest.
base::Status runReplayPath(const Options& o);

}  // namespace app
