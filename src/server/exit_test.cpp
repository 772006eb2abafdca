// A process ends while the threads that outlive main still work: the writers merging the events
// of snapshots they dropped for a peer that reads too slowly, the poller sorting and dropping those
// a client has not read. Nothing they reach may be destroyed at exit. The test runs its own program again
// as a child that starts such traffic and exits in the middle of it; a handler the child
// registers before anything else runs after every static made since has been destroyed, and
// waits there until both kinds of work have gone on. The child must end with status 0 and no
// sanitizer report.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "protocol/snapshot_merge.h"
#include "protocol/snapshot_merge_testing.h"
#include "transport/tcp.h"

extern char** environ;

namespace server {
namespace {

using clk = std::chrono::steady_clock;

constexpr const char* kChildEnv = "VEXAL_EXIT_CHILD";
constexpr const char* kTestName = "ExitTest.ProcessEndsCleanlyWhileWritersMergeAndReadersDecode";

// Trivially destructible: the threads count on them until the very end.
std::atomic<long> writerMerges{0};
std::atomic<long> readerPeeks{0};

bool writerMerge(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  const bool ok = protocol::MergeSnapshotEvents(dropped, next);
  writerMerges++;
  return ok;
}

// What the sender thread owns; never freed, as it runs until the process ends.
struct traffic {
  std::vector<std::unique_ptr<transport::Conn>> hostSide;  // to the slow peers first
  size_t slow = 0;                                          // how many of them
  std::vector<std::vector<uint8_t>> snapshots;  // small ones, for the slow peers
  std::vector<std::vector<uint8_t>> padded;     // of 16 kB, for the clients
};
traffic* live = nullptr;

// Why host connections closed, for a child whose merges stopped.
std::string closed() {
  std::string out;
  for (auto& c : live->hostSide) {
    if (std::string why = c->CloseReason(); !why.empty()) out += " [" + why + "]";
  }
  return out;
}

// Sends to the slow peers: enough to fill their sockets' buffers, then this many for each merge,
// which gives every peer more than its writer keeps unsent, so that the next departure merges.
constexpr long kFillSends = 1000;
constexpr long kSendsPerMerge = 64;
// Writer merges allowed ahead of the readers' peeks for each of them: on one core the writers would
// otherwise take the processor from the poller, whose peeks then come seconds apart.
constexpr long kWritersAhead = 10;

// Merges and peeks wanted while the process ends.
constexpr long kWriterMergesAtExit = 20;
constexpr long kReaderPeeksAtExit = 2;

bool waitFor(long writers, long readers, std::chrono::seconds limit) {
  const auto deadline = clk::now() + limit;
  while (writerMerges < writers || readerPeeks < readers) {
    if (clk::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

// A blocking loopback socket to addr with a small receive buffer, so that its peer's sends back up
// soon.
int slowPeer(const std::string& addr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int rcvbuf = 4096;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(std::stoi(addr.substr(addr.rfind(':') + 1))));
  inet_pton(AF_INET, "127.0.0.1", &sa.sin_addr);
  if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) std::_Exit(3);
  return fd;
}

// Runs after the destructors of every static made after it was registered.
void lingerAtExit() {
  const long w0 = writerMerges, r0 = readerPeeks;
  const bool all = waitFor(w0 + kWriterMergesAtExit, r0 + kReaderPeeksAtExit, std::chrono::seconds(30));
  std::fprintf(stderr, "exit child: %ld writer merges and %ld reader peeks after the statics ended%s%s\n",
               writerMerges - w0, readerPeeks - r0, all ? "" : " (fewer than wanted)", closed().c_str());
}

[[noreturn]] void runChild() {
  std::atexit(lingerAtExit);  // first: nothing made after it is left when it runs
  auto* t = live = new traffic;
  // Snapshots of one event each. The slow peers' are small, so that what their writers merge
  // stays small. The clients' are of 16 kB.
  for (uint64_t tick = 1; tick <= 8; tick++) {
    for (bool pad : {false, true}) {
      protocol::ServerMsg m;
      m.Kind = protocol::ServerSnapshot;
      m.Snapshot = std::make_shared<snapshot::World>();
      m.Snapshot->Tick = tick;
      m.Snapshot->Events.push_back(protocol::testing::marked(static_cast<int64_t>(tick)));
      if (pad) m.Snapshot->Events.back().Killer = std::string(16000, 'k');
      std::vector<uint8_t> bytes;
      if (!protocol::EncodeServerTo(m, false, bytes).ok()) std::_Exit(3);
      (pad ? t->padded : t->snapshots).push_back(std::move(bytes));
    }
  }
  auto ln = transport::Listen("127.0.0.1:0");
  if (!ln.ok()) std::_Exit(3);
  auto accept = [&] {
    auto s = (*ln)->Accept();
    if (!s.ok()) std::_Exit(3);
    t->hostSide.push_back(std::move(*s));
  };
  // Peers that read a little now and then: the host's writers drop what waits for them and
  // merge the dropped ones' events into what leaves.
  auto* slow = new std::vector<int>;  // never freed: its thread reads until the process ends
  for (int i = 0; i < 4; i++) {
    slow->push_back(slowPeer((*ln)->Addr()));
    accept();
  }
  t->slow = t->hostSide.size();
  // Clients that never read: their reader peeks at the kind of each message on the poller's thread
  // and drops what waits unread, carrying nothing, so that it goes on reading.
  std::vector<std::unique_ptr<transport::Conn>> clients;  // never read, never destroyed
  for (int i = 0; i < 4; i++) {
    auto c = transport::Dial((*ln)->Addr());
    if (!c.ok()) std::_Exit(3);
    (*c)->SetDroppable([](std::span<const uint8_t> msg) {
      auto k = protocol::PeekServerKind(msg);
      readerPeeks++;
      return k.ok() && *k == protocol::ServerSnapshot;
    }, nullptr);
    clients.push_back(std::move(*c));
    accept();
  }
  std::thread([slow] {
    char buf[2048];
    for (;;) {
      for (int fd : *slow) (void)::recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }).detach();
  // A snapshot for every host connection each millisecond or so. The slow peers get theirs faster
  // than they read only while the writers keep merging: enough to fill the sockets, then a few
  // for each merge. A writer that gets little of the processor (one core, a sanitizer) must not
  // fall so far behind that its peer is given up as reading too slowly. The clients get one every
  // 10 ms, unreliably.
  std::thread([t] {
    long sent = 0;
    for (size_t i = 0;; i++) {
      const std::vector<uint8_t>& snap = t->snapshots[i % t->snapshots.size()];
      for (size_t k = 0; k < t->hostSide.size(); k++) {
        if (k >= t->slow) {
          if (i % 10 == 0) (void)t->hostSide[k]->SendUnreliable(t->padded[i / 10 % t->padded.size()]);
        } else if (sent < kFillSends + kSendsPerMerge * writerMerges &&
                   writerMerges < kWritersAhead * (readerPeeks + 1)) {
          sent++;
          (void)t->hostSide[k]->SendReplaceable(snap, &writerMerge);
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }).detach();
  if (!waitFor(kWriterMergesAtExit, kReaderPeeksAtExit, std::chrono::seconds(60))) {
    std::fprintf(stderr, "exit child: the merges never started (%ld writer, %ld reader)%s\n",
                 writerMerges.load(), readerPeeks.load(), closed().c_str());
    std::_Exit(4);
  }
  // As main returning: the statics go, everything above still in flight.
  std::exit(0);
}

struct childRun {
  int status = -1;
  bool timedOut = false;
  std::string output;
};

childRun runSelf() {
  childRun r;
  const std::string out = (std::filesystem::temp_directory_path() /
                           ("vexal-exit-" + std::to_string(getpid()) + ".log")).string();
  const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  EXPECT_GE(fd, 0);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fd, 1);
  posix_spawn_file_actions_adddup2(&fa, fd, 2);
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string filter = std::string("--gtest_filter=") + kTestName;
  std::vector<char*> argv = {const_cast<char*>(self.c_str()), const_cast<char*>(filter.c_str()), nullptr};
  std::vector<std::string> envs = {std::string(kChildEnv) + "=1"};
  for (char** e = environ; *e != nullptr; e++) envs.emplace_back(*e);
  std::vector<char*> envp;
  for (auto& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  const int err = posix_spawn(&pid, self.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  ::close(fd);
  EXPECT_EQ(err, 0);
  if (err != 0) return r;
  const auto deadline = clk::now() + std::chrono::seconds(150);
  for (;;) {
    const pid_t w = waitpid(pid, &r.status, WNOHANG);
    if (w == pid) break;
    if (clk::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &r.status, 0);
      r.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out);
  std::stringstream ss;
  ss << in.rdbuf();
  r.output = ss.str();
  std::filesystem::remove(out);
  return r;
}

TEST(ExitTest, ProcessEndsCleanlyWhileWritersMergeAndReadersDecode) {
  if (std::getenv(kChildEnv) != nullptr) runChild();
  childRun r = runSelf();
  ASSERT_FALSE(r.timedOut) << r.output;
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0)
      << "status " << r.status << "\n" << r.output;
  EXPECT_EQ(r.output.find("Sanitizer"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("runtime error"), std::string::npos) << r.output;
  long w = 0, rd = 0;
  const size_t at = r.output.find("exit child: ");
  ASSERT_NE(at, std::string::npos) << r.output;
  ASSERT_EQ(std::sscanf(r.output.c_str() + at, "exit child: %ld writer merges and %ld reader peeks", &w, &rd), 2)
      << r.output;
  // The threads went on merging after the statics ended, which is what this is about.
  EXPECT_GT(w, 0) << r.output;
  EXPECT_GT(rd, 0) << r.output;
}

}  // namespace
}  // namespace server
