#include "base/format.h"
#include "app/shell.h"

namespace app {
namespace {

base::Error notBuilt(const char* what) {
  return base::Errorf("%s is not available in this build", what);
}

}  // namespace

base::Status runRemote(const Options&) { return notBuilt("joining a remote server (-connect)"); }
base::Status runSingleScreenshot(const Options&) { return notBuilt("the single-player screenshot"); }
base::Status runLauncherScreenshot(const Options&) { return notBuilt("the launcher screenshot (-shotlauncher)"); }
base::Status runRecordedPath(const Options&) { return notBuilt("recording (-record)"); }
base::Status runLauncherPath(const Options&) { return notBuilt("single player"); }

}  // namespace app
