#include "app/version.h"

#include "base/format.h"
#include "buildinfo/buildinfo.h"

namespace app {

std::string VersionText(std::string_view version, std::string_view commit, std::string_view date) {
  if (commit.empty()) return std::string(version);
  std::string out = base::Sprintf("%s (%s", version, commit);
  if (!date.empty()) out += base::Sprintf(", %s", date);
  return out + ")";
}

std::string BuildLine() {
  return "Vexal " + VersionText(buildinfo::Version, buildinfo::Commit, buildinfo::Date);
}

}  // namespace app
