// Whole-file reads and writes. Saves are written to path + ".tmp" and renamed over the old file,
// so a crash leaves either the old file or the new one, never a torn one.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.h"

namespace base {

// Reads a whole file; files larger than max_bytes are refused rather than read.
Result<std::string> ReadFile(const std::string& path, uint64_t max_bytes = 256ull << 20);

// Creates dir and its missing parents with mode 0755.
Status MakeDirs(const std::string& dir);

// Writes bytes to path + ".tmp" (created with mode, parents 0755) and renames it over path.
Status WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode = 0644);

// Creates or truncates path with mode (subject to the umask) and writes bytes.
Status WriteFile(const std::string& path, std::string_view bytes, unsigned mode = 0666);

bool FileExists(const std::string& path);

// The user's configuration folder: $XDG_CONFIG_HOME when set (it must be absolute), else
// $HOME/.config.
Result<std::string> UserConfigDir();

}  // namespace base
