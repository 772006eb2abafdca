#include "app/exit_signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "loadout/save_writer.h"

namespace app {
namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The pipe from the handler to the thread that acts on it: a handler may do little more than
// write. Made once and never closed.
int& signalPipe() {
  static int fd = -1;
  return fd;
}

extern "C" void onExitSignal(int sig) {
  const int saved = errno;
  const unsigned char b = static_cast<unsigned char>(sig);
  (void)!::write(signalPipe(), &b, 1);
  errno = saved;
}

// Touches only the pipe and the table of save writers, neither ever destroyed: it outlives main.
void watch(int fd) {
  unsigned char b = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &b, 1);
    if (n == 1) break;
    if (n < 0 && errno == EINTR) continue;
    return;
  }
  FlushSavesForExit();
  // Ended by the signal itself, as without the handler: the same status for whoever waits.
  const int sig = b;
  ::signal(sig, SIG_DFL);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
  ::raise(sig);
  ::_exit(128 + sig);
}

}  // namespace

void FlushSavesForExit() { loadout::FlushSaves(std::chrono::steady_clock::now() + kExitFlushWait); }

void CatchExitSignals() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;  // without it, signals end the game as before
  signalPipe() = fds[1];
  std::thread(watch, fds[0]).detach();
  for (int sig : kSignals) {
    struct sigaction old {};
    if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
    struct sigaction sa {};
    sa.sa_handler = onExitSignal;
    sigemptyset(&sa.sa_mask);
    // Calls that a signal interrupts carry on, for the moment until the saves are flushed.
    sa.sa_flags = SA_RESTART;
    (void)::sigaction(sig, &sa, nullptr);
  }
}

}  // namespace app
