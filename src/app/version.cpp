/*
 * Composes the version texts from buildinfo, which does the formatting; BuildLine only adds the
 * program's name.
 */
#include "app/version.h"

#include "buildinfo/buildinfo.h"

namespace app {

std::string VersionText(std::string_view version, std::string_view commit, std::string_view date) {
  return buildinfo::Text(version, commit, date);
}

std::string BuildLine() {
  return "Vexal " + buildinfo::String();
}

}  // namespace app
