/*
 * Reads and writes whole files through POSIX calls and turns each failure into an error naming the
 * operation and the path. WriteFileAtomic makes the parent folders, fills a temporary file next to
 * the target and renames it into place, while WriteFile truncates and writes the target directly.
 * Both send their bytes through WriteAll.
 */
#include "base/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/format.h"

namespace base {
namespace {

Error SysError(std::string_view op, const std::string& path, int err) {
  return Errorf("%s %s: %s", op, path, std::strerror(err));
}

// write may take only part of the bytes, so the rest is offered again until none is left; a call
// interrupted by a signal is simply repeated.
Status WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error(std::strerror(errno));
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return Ok();
}

std::string ParentDir(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return "";
  // The parent of "/a" is "/", not the empty string, which here means that there is no folder
  // part.
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

Result<std::string> ReadFile(const std::string& path, uint64_t max_bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SysError("open", path, errno);
  std::string out;
  struct stat st {};
  // Opening a folder for reading succeeds, so it is caught here with a clear message.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd);
    return Errorf("read %s: is a directory", path);
  }
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Saved first, since close may change errno.
      int err = errno;
      ::close(fd);
      return SysError("read", path, err);
    }
    if (n == 0) break;
    // Tested before appending, so out never grows past max_bytes; a file of exactly that size is
    // accepted.
    if (out.size() + static_cast<uint64_t>(n) > max_bytes) {
      ::close(fd);
      return Errorf("read %s: file larger than %d bytes", path, max_bytes);
    }
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status MakeDirs(const std::string& dir) {
  if (dir.empty()) return Ok();
  struct stat st {};
  if (::stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return Ok();
    return Errorf("mkdir %s: not a directory", dir);
  }
  std::string parent = ParentDir(dir);
  // Ends the recursion: "a/b" asks for "a", whose parent is empty, and "/" is its own parent.
  if (!parent.empty() && parent != dir) {
    Status s = MakeDirs(parent);
    if (!s) return s;
  }
  // EEXIST is no failure, as another process may have made the folder since the stat above.
  if (::mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) return SysError("mkdir", dir, errno);
  return Ok();
}

Status WriteFileAtomic(const std::string& path, std::string_view bytes, unsigned mode) {
  Status made = MakeDirs(ParentDir(path));
  if (!made) return made;
  const std::string tmp = path + ".tmp";
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SysError("open", tmp, errno);
  // The file may have existed with other permissions: the mode given is what the caller wants.
  ::fchmod(fd, mode);
  Status w = WriteAll(fd, bytes);
  // The data must reach the disk before the rename, or a crash could leave the new name on an
  // incomplete file.
  if (w && ::fsync(fd) != 0) w = Error(std::strerror(errno));
  // Close can report a late write error, but the first failure is the one kept.
  if (::close(fd) != 0 && w) w = Error(std::strerror(errno));
  if (!w) {
    ::unlink(tmp.c_str());
    return Error::Wrap("write " + tmp, w.error());
  }
  // Both names are in the same folder, so the rename replaces the old file in one step.
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    int err = errno;
    ::unlink(tmp.c_str());
    return SysError("rename", tmp, err);
  }
  return Ok();
}

Status WriteFile(const std::string& path, std::string_view bytes, unsigned mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return SysError("open", path, errno);
  Status w = WriteAll(fd, bytes);
  if (::close(fd) != 0 && w) w = Error(std::strerror(errno));
  if (!w) return Error::Wrap("write " + path, w.error());
  return Ok();
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

Result<std::string> UserConfigDir() {
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  if (xdg != nullptr && xdg[0] != '\0') {
    if (xdg[0] != '/') return Error("path in $XDG_CONFIG_HOME is relative");
    return std::string(xdg);
  }
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == '\0') return Error("neither $XDG_CONFIG_HOME nor $HOME are defined");
  return std::string(home) + "/.config";
}

}  // namespace base
