/*
 * Builds the version text; a date without a commit is dropped, so "1.0", "" and "today" give
 * "1.0".
 */
#include "buildinfo/buildinfo.h"

namespace buildinfo {

std::string Text(std::string_view version, std::string_view commit, std::string_view date) {
  std::string out(version);
  if (commit.empty()) return out;
  out.append(" (").append(commit);
  if (!date.empty()) out.append(", ").append(date);
  return out + ")";
}

std::string String() { return Text(Version, Commit, Date); }

}  // namespace buildinfo
