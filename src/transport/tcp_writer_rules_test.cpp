// What a stalled TCP connection may drop unsent and what it must not: the stream stays whole
// frames, and the newest unreliable message always waits. The peer is the far end of a socket
// pair whose tiny send buffer the test fills by hand, so the order of every write is the test's.
#include <gtest/gtest.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "transport/tcp.h"

namespace transport {
namespace {

using Bytes = std::vector<uint8_t>;

// A connection over one end of a socket pair whose send buffer is as small as the system allows
// and full of filler the peer has not read: nothing more goes out until the peer reads.
struct fullSocket {
  static constexpr size_t kFillerSend = 64;  // each filler send is one buffer of the kernel's
  int peer = -1;
  size_t filler = 0;  // filler bytes waiting for the peer
  std::unique_ptr<Conn> conn;

  fullSocket() {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    // The connection bounds its socket's send buffer as it takes it: the tiny one is set after.
    conn = newTCPConn(sv[0]);
    int tiny = 1;
    (void)setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &tiny, sizeof tiny);
    const Bytes b(kFillerSend, 0xF0);
    while (send(sv[0], b.data(), b.size(), MSG_DONTWAIT | MSG_NOSIGNAL) > 0) filler += b.size();
    peer = sv[1];
  }
  ~fullSocket() {
    if (conn) conn->Close();
    conn.reset();
    if (peer >= 0) close(peer);
  }
  // Bytes the peer could read now.
  size_t waiting() const {
    int n = 0;
    return ioctl(peer, FIONREAD, &n) == 0 ? static_cast<size_t>(n) : 0;
  }
  // The peer reads n bytes, or what came before two seconds of silence.
  Bytes read(size_t n) {
    Bytes b(n);
    size_t have = 0;
    pollfd pf{peer, POLLIN, 0};
    while (have < n && poll(&pf, 1, 2000) == 1) {
      const ssize_t k = recv(peer, b.data() + have, n - have, 0);
      if (k <= 0) break;
      have += static_cast<size_t>(k);
    }
    b.resize(have);
    return b;
  }
  // The peer reads the next frame's body; empty when no whole frame came.
  Bytes frame() {
    const Bytes h = read(4);
    if (h.size() < 4) return {};
    const size_t n = (size_t{h[0]} << 24) | (size_t{h[1]} << 16) | (size_t{h[2]} << 8) | h[3];
    if (n == 0 || n > kMaxFrame) return {};  // not a frame: the stream is cut
    Bytes b = read(n);
    return b.size() == n ? b : Bytes{};
  }
};

// Runs the calling thread, and every thread it starts meanwhile, on one processor, as a batch
// thread (one that never preempts another when it wakes): a thread the connection starts runs
// only once this one waits, so what this one queues first is queued before that thread looks.
struct oneProcessor {
  cpu_set_t before;
  int policy = SCHED_OTHER;
  sched_param param{};
  bool pinned = false, batched = false;
  oneProcessor() {
    CPU_ZERO(&before);
    if (sched_getaffinity(0, sizeof before, &before) == 0) {
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(sched_getcpu(), &one);
      pinned = sched_setaffinity(0, sizeof one, &one) == 0;
    }
    policy = sched_getscheduler(0);
    (void)sched_getparam(0, &param);
    const sched_param none{};
    batched = policy == SCHED_OTHER && sched_setscheduler(0, SCHED_BATCH, &none) == 0;
  }
  ~oneProcessor() {
    if (batched) (void)sched_setscheduler(0, policy, &param);
    if (pinned) (void)sched_setaffinity(0, sizeof before, &before);
  }
};

Bytes numbered(char tag, uint8_t i, size_t size) {
  Bytes m(size, i);
  m[0] = static_cast<uint8_t>(tag);
  return m;
}

// A message the socket took only in part is finished before anything else, however many newer
// unreliable messages wait behind it and push the older ones out: the peer reads it whole, then
// whole frames only.
void aFrameBegunIsNeverDropped() {
  fullSocket s;
  ASSERT_TRUE(s.conn);
  // Room for one kernel buffer: the next message is taken only in part.
  ASSERT_EQ(s.read(fullSocket::kFillerSend).size(), fullSocket::kFillerSend);
  s.filler -= fullSocket::kFillerSend;
  const Bytes begun = numbered('B', 0xB0, 4096);
  {
    oneProcessor pin;
    ASSERT_TRUE(s.conn->SendUnreliable(begun).ok());
    const size_t taken = s.waiting() - s.filler;
    ASSERT_GT(taken, 0u) << "the socket took none of the message: nothing was begun";
    ASSERT_LT(taken, 4 + begun.size()) << "the socket took all of the message";
    for (uint8_t i = 1; i <= 3 * kMaxUnsentDroppable; i++) ASSERT_TRUE(s.conn->SendUnreliable(numbered('U', i, 100)).ok());
    ASSERT_TRUE(s.conn->SendReliable(Bytes{'E'}).ok());
  }
  ASSERT_EQ(s.read(s.filler).size(), s.filler);
  ASSERT_TRUE(s.frame() == begun) << "the frame begun on the socket did not arrive whole";
  std::string after;
  for (Bytes m = s.frame(); !m.empty(); m = m == Bytes{'E'} ? Bytes{} : s.frame()) {
    after += m.size() == 1 ? std::string(1, static_cast<char>(m[0])) : std::to_string(m[1]) + " ";
  }
  // Some of the newer ones made way; the newest of them is there, and the stream ends whole.
  EXPECT_TRUE(after.ends_with(std::to_string(3 * kMaxUnsentDroppable) + " E")) << after;
  EXPECT_FALSE(s.conn->IsClosed());
}

// Ends a test's own process with 1 when the test failed there: the failures, which such a
// process does not report, go to its standard error, which the test's output shows.
[[noreturn]] void exitWithFailures() {
  const ::testing::TestResult* r = ::testing::UnitTest::GetInstance()->current_test_info()->result();
  for (int i = 0; i < r->total_part_count(); i++) {
    const ::testing::TestPartResult& p = r->GetTestPartResult(i);
    if (p.failed())
      std::fprintf(stderr, "%s:%d: %s\n", p.file_name() ? p.file_name() : "?", p.line_number(), p.summary());
  }
  _exit(::testing::Test::HasFailure() ? 1 : 0);
}

// Run in a process of its own, so that every writer thread starts inside the pin: writers that
// earlier tests made run on other processors, and would take the begun frame's rest off the queue
// before the newer messages could push it out, hiding whether they may.
TEST(TcpWriterRules, AFrameBegunOnTheSocketIsNeverDropped) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
  EXPECT_EXIT(
      {
        aFrameBegunIsNeverDropped();
        exitWithFailures();
      },
      ::testing::ExitedWithCode(0), "");
}

// Behind a stalled write, an unreliable message past the byte bound on its own still waits, as
// the newest always does, until a newer one replaces it: the newer one arrives.
TEST(TcpWriterRules, TheNewestUnsentMessageAlwaysWaits) {
  fullSocket s;
  ASSERT_TRUE(s.conn);
  const Bytes stall = numbered('S', 1, 1 << 20);  // more than the socket takes: the writer waits in it
  ASSERT_TRUE(s.conn->SendReliable(stall).ok());
  const size_t large = kMaxUnsentDroppableBytes + 1;
  for (uint8_t i = 1; i <= 2; i++) ASSERT_TRUE(s.conn->SendUnreliable(numbered('U', i, large)).ok());
  ASSERT_TRUE(s.conn->SendReliable(Bytes{'E'}).ok());
  ASSERT_EQ(s.read(s.filler).size(), s.filler);
  EXPECT_TRUE(s.frame() == stall) << "the stalled message did not arrive whole";
  const Bytes m = s.frame();
  ASSERT_EQ(m.size(), large);
  EXPECT_EQ(m[1], 2);
  EXPECT_EQ(s.frame(), Bytes{'E'});
  EXPECT_FALSE(s.conn->IsClosed());
}

// Whether thread tid of this process sleeps now (waits for a lock, say).
bool asleep(pid_t tid) {
  std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  const size_t name = stat.rfind(')');  // the state follows the thread's name
  return name != std::string::npos && name + 2 < stat.size() && stat[name + 2] == 'S';
}

// Shutting down makes sends fail before the connection reads as closed: whoever sees it closed
// can count on a send failing, never on one that reports success and is then dropped with the
// queue. Here the shutdown has to wait for the queue while a sender holds it (letting go of what
// a message pushed out of the queue must not lose), and meanwhile the connection still reads open.
TEST(TcpWriterRules, ASendTakenWhileClosingIsTakenBeforeTheConnectionReadsClosed) {
  fullSocket s;
  ASSERT_TRUE(s.conn);
  ASSERT_TRUE(s.conn->SendReliable(numbered('S', 1, 1 << 20)).ok());  // the writer waits in it
  struct gate {
    std::mutex mu;
    std::condition_variable cv;
    bool in = false, open = false;
    void opened() {
      std::lock_guard<std::mutex> lock(mu);
      open = true;
      cv.notify_all();
    }
  };
  auto g = std::make_shared<gate>();
  // Held by the queue alone: let go of, on the sender's thread, when a newer message pushes its
  // message out; it then waits until the gate opens.
  Due due(new Bytes{1}, [g](const Bytes* b) {
    std::unique_lock<std::mutex> lock(g->mu);
    g->in = true;
    g->cv.notify_all();
    g->cv.wait(lock, [&] { return g->open; });
    delete b;
  });
  ASSERT_TRUE(s.conn->SendReplaceable(numbered('R', 1, 100), nullptr, std::move(due)).ok());
  std::thread sender([&] {
    for (uint8_t i = 1; i <= kMaxUnsentDroppable; i++) (void)s.conn->SendUnreliable(numbered('U', i, 100));
  });
  std::atomic<pid_t> closing{0};
  std::thread closer;
  bool closedEarly = false;
  {
    std::unique_lock<std::mutex> lock(g->mu);
    const bool in = g->cv.wait_for(lock, std::chrono::seconds(10), [&] { return g->in; });
    lock.unlock();
    if (in) {
      closer = std::thread([&] {
        closing = gettid();
        s.conn->Close();
      });
      // Until the closing thread waits for the queue, or the connection reads closed before it.
      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!s.conn->IsClosed() && !(closing != 0 && asleep(closing)) &&
             std::chrono::steady_clock::now() < until) {
        std::this_thread::yield();
      }
      closedEarly = s.conn->IsClosed();
    }
    g->opened();
    sender.join();
    if (closer.joinable()) closer.join();
    ASSERT_TRUE(in) << "no newer message pushed the first one out";
  }
  EXPECT_FALSE(closedEarly)
      << "the connection read closed while a send could still be taken, to be dropped unsent";
  EXPECT_TRUE(s.conn->IsClosed());
  const base::Status st = s.conn->SendReliable(Bytes{'E'});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), kClosedText);
}

}  // namespace
}  // namespace transport
