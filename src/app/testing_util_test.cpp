// Not tests: the helpers of testing_util.h, compiled into the test program only.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/testing_util.h"

extern char** environ;

namespace app::apptest {

TempDir::TempDir() {
  std::string tmpl = std::filesystem::temp_directory_path() / "vexal-app-XXXXXX";
  // mkdtemp fills in the X's of tmpl itself; on failure path stays empty and the destructor
  // removes nothing.
  path = mkdtemp(tmpl.data()) ? tmpl : "";
}

TempDir::~TempDir() {
  std::error_code ec;
  if (!path.empty()) std::filesystem::remove_all(path, ec);
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Output goes to files, not pipes, so a talkative child cannot block while the parent sits in
// waitpid.
RunResult runVexal(const std::vector<std::string>& args, const std::string& dir,
                   const std::vector<std::string>& env) {
  const std::string outPath = dir + "/.stdout", errPath = dir + "/.stderr";
  std::vector<std::string> envs;
  // The entries given replace inherited ones of the same name.
  auto overridden = [&](std::string_view e) {
    for (auto& x : env) {
      // The '=' is part of the comparison, so "HOME=/a" replaces "HOME=/b" but not "HOMEDIR=/b".
      if (e.substr(0, e.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1)) return true;
    }
    return false;
  };
  for (char** e = environ; *e; e++) {
    if (!overridden(*e)) envs.emplace_back(*e);
  }
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> argv{const_cast<char*>(VEXAL_EXE)};
  for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // These pointers reach into envs, which must not change from here until execve.
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);

  RunResult r;
  pid_t pid = fork();
  if (pid == 0) {
    // Opened before chdir, because a relative dir would no longer resolve afterwards.
    int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) _exit(127);
    dup2(out, 1);
    dup2(err, 2);
    execve(VEXAL_EXE, argv.data(), envp.data());
    // _exit skips the exit handlers and stdio buffers copied from the test process; a failed setup
    // or exec shows as status 127.
    _exit(127);
  }
  int st = 0;
  // A child killed by a signal keeps status -1.
  if (pid > 0 && waitpid(pid, &st, 0) == pid && WIFEXITED(st)) r.status = WEXITSTATUS(st);
  r.out = readAll(outPath);
  r.err = readAll(errPath);
  return r;
}

}  // namespace app::apptest
