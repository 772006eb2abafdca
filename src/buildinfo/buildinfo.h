// The build's version, commit and date strings.
#pragma once

namespace buildinfo {

extern const char* const Version;
extern const char* const Commit;
extern const char* const Date;

}  // namespace buildinfo
