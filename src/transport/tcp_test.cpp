// TCP on loopback only. Every wait is bounded, so a fault fails a test instead of hanging it.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "base/format.h"
#include "transport/tcp.h"
#include "transport/testing.h"
#include "transport/writers.h"

namespace transport {
namespace {

using Bytes = std::vector<uint8_t>;

bool WaitFor(const std::function<bool()>& done, std::chrono::seconds limit = std::chrono::seconds(10)) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

std::unique_ptr<Listener> LoopbackListener() {
  auto l = Listen("127.0.0.1:0");
  EXPECT_TRUE(l.ok()) << l.error().Text();
  return std::move(*l);
}

struct Pair {
  std::unique_ptr<Listener> listener;
  std::unique_ptr<Conn> client, server;
};

Pair Connect() {
  Pair p;
  p.listener = LoopbackListener();
  auto c = Dial(p.listener->Addr());
  EXPECT_TRUE(c.ok()) << c.error().Text();
  auto s = p.listener->Accept();
  EXPECT_TRUE(s.ok()) << s.error().Text();
  p.client = std::move(*c);
  p.server = std::move(*s);
  return p;
}

using testing::RawConnect;

void RawWrite(int fd, const Bytes& b) {
  size_t off = 0;
  while (off < b.size()) {
    ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    ASSERT_GT(k, 0);
    off += static_cast<size_t>(k);
  }
}

// What fd gives until n bytes, its close or a second of silence.
Bytes RawRead(int fd, size_t n) {
  Bytes b(n);
  size_t have = 0;
  pollfd pf{fd, POLLIN, 0};
  while (have < n && poll(&pf, 1, 1000) == 1) {
    ssize_t k = recv(fd, b.data() + have, n - have, 0);
    if (k <= 0) break;
    have += static_cast<size_t>(k);
  }
  b.resize(have);
  return b;
}

// Writes b without ever blocking, while the reader stays open: false once it closes, or after
// 10 s, with part of b unwritten. A reader that shuts a frame out at its header never reads the
// body, and a blocking write of 64 MiB would then wait for good.
bool WriteWhileOpen(int fd, const Bytes& b, Conn& reader) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  size_t off = 0;
  while (off < b.size()) {
    if (reader.IsClosed() || std::chrono::steady_clock::now() > until) return false;
    pollfd pf{fd, POLLOUT, 0};
    if (poll(&pf, 1, 10) != 1) continue;
    const ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) continue;
    if (k <= 0) return false;
    off += static_cast<size_t>(k);
  }
  return true;
}

Bytes Frame(uint32_t n, size_t body) {
  Bytes b = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
             static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  b.resize(4 + body, 0xAB);
  return b;
}

Bytes Numbered(uint32_t i) {
  Bytes m(1 + i % 3000, static_cast<uint8_t>(i));
  m[0] = static_cast<uint8_t>(i >> 8);
  return m;
}

TEST(Tcp, ManyMessagesBothWaysInOrder) {
  Pair p = Connect();
  EXPECT_FALSE(IsLocal(*p.client));
  constexpr uint32_t kCount = 3000;
  // A connection whose writer never comes back keeps its send buffer full: the pumps give up
  // once the test has, so a failed wait ends the test instead of hanging in the joins.
  std::atomic<bool> stop{false};
  auto pump = [&stop](Conn* c) {
    for (uint32_t i = 0; i < kCount; i++) {
      Bytes m = Numbered(i);
      for (;;) {
        base::Status st = c->SendReliable(m);
        if (st.ok()) break;
        ASSERT_EQ(st.error().Text(), "transport: send buffer full");
        if (stop) return;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
      }
    }
  };
  std::thread a(pump, p.client.get());
  std::thread b(pump, p.server.get());
  for (Conn* c : {p.server.get(), p.client.get()}) {
    uint32_t next = 0;
    const bool arrived = WaitFor([&] {
      while (auto m = c->TryRecv()) {
        EXPECT_EQ(*m, Numbered(next));
        next++;
      }
      return next == kCount;
    });
    EXPECT_TRUE(arrived) << (c == p.server.get() ? "the server" : "the client") << " got " << next << " of " << kCount;
    if (!arrived) break;
  }
  stop = true;
  a.join();
  b.join();
  EXPECT_FALSE(p.client->IsClosed() || p.server->IsClosed());
}

// A frame is read when its length is within its bound, the peer's first frame's or a later one's:
// 1 to kMaxFrame unless the listener says less (a host reading its clients). Its header alone
// ends the connection when it announces more, with nothing of the body waited for.
TEST(Tcp, FrameLengthsOutsideTheirBoundClose) {
  auto wide = LoopbackListener();
  auto small = Listen("127.0.0.1:0", FrameBounds{100, 1000});
  ASSERT_TRUE(small.ok());
  struct Case {
    Listener* listener;
    bool first;  // the frame is the peer's first; otherwise one of 3 bytes comes before it
    uint32_t length;
    std::string why;  // empty: it is read
  };
  const Case cases[] = {
      {wide.get(), false, 0, "frame of 0 bytes (want 1 to 67108864)"},
      {wide.get(), false, kMaxFrame + 1, "frame of 67108865 bytes (want 1 to 67108864)"},
      {wide.get(), false, kMaxFrame, ""},
      {small->get(), true, 100, ""},
      {small->get(), true, 101, "frame of 101 bytes (want 1 to 100)"},
      {small->get(), true, 1000, "frame of 1000 bytes (want 1 to 100)"},
      {small->get(), true, 0, "frame of 0 bytes (want 1 to 100)"},
      {small->get(), false, 1000, ""},
      {small->get(), false, 1001, "frame of 1001 bytes (want 1 to 1000)"},
      {small->get(), false, kMaxFrame, "frame of 67108864 bytes (want 1 to 1000)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.length) + (c.first ? " first" : " later") + (c.listener == wide.get() ? " wide" : ""));
    int fd = RawConnect(c.listener->Addr());
    auto conn = c.listener->Accept();
    ASSERT_TRUE(conn.ok());
    Conn& s = **conn;
    if (!c.first) RawWrite(fd, Frame(3, 3));
    const bool closes = !c.why.empty();
    if (closes) {
      RawWrite(fd, Frame(c.length, 0));  // the header alone
      EXPECT_TRUE(WaitFor([&] { return s.IsClosed(); }));
      EXPECT_EQ(s.CloseReason(), c.why);
      if (!c.first) {
        EXPECT_EQ(s.TryRecv(), Bytes(3, 0xAB));  // what came before stays receivable
      }
      EXPECT_EQ(s.TryRecv(), std::nullopt);
      base::Status st = s.SendReliable(Bytes{1});
      ASSERT_FALSE(st.ok());
      EXPECT_EQ(st.error().Text(), "transport: connection closed");
    } else {
      const bool written = WriteWhileOpen(fd, Frame(c.length, c.length), s);
      EXPECT_TRUE(written) << "the frame could not be written whole: " << s.CloseReason();
      if (!written) {
        close(fd);
        continue;
      }
      size_t biggest = 0;
      // A connection that closes has nothing more to give: no need to wait out the limit.
      EXPECT_TRUE(WaitFor([&] {
        const bool closed = s.IsClosed();
        while (auto m = s.TryRecv()) biggest = std::max(biggest, m->size());
        return biggest == c.length || closed;
      }));
      EXPECT_EQ(biggest, c.length);
      EXPECT_FALSE(s.IsClosed());
      EXPECT_EQ(s.CloseReason(), "");
    }
    close(fd);
  }
}

bool OpensWithJ(std::span<const uint8_t> m) { return !m.empty() && m[0] == 'J'; }

// A first message the check refuses is never received and ends the connection, whether the check
// was set before it came or after it waited in the inbox; one it takes is received as ever, and
// nothing after it is checked.
TEST(Tcp, AFirstMessageTheCheckRefusesIsNeverReceived) {
  auto listener = LoopbackListener();
  const struct {
    char first;
    bool checkFirst;  // the check is set before the peer writes
  } rows[] = {{'X', true}, {'X', false}, {'J', true}, {'J', false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(std::string("first '") + row.first + "', check set " + (row.checkFirst ? "before" : "after"));
    int fd = RawConnect(listener->Addr());
    auto conn = listener->Accept();
    ASSERT_TRUE(conn.ok());
    Conn& s = **conn;
    auto arrived = std::make_shared<std::atomic<int>>(0);  // messages sorted by the reader
    s.SetDroppable([arrived](std::span<const uint8_t>) { return ++*arrived, false; }, nullptr);
    if (row.checkFirst) s.SetFirstCheck(&OpensWithJ);
    Bytes first = Frame(3, 3), second = Frame(2, 2);
    first[4] = static_cast<uint8_t>(row.first);
    second[4] = 'X';
    Bytes both = first;
    both.insert(both.end(), second.begin(), second.end());
    RawWrite(fd, both);  // at once: a refusal may end the connection before a second write
    if (!row.checkFirst) {
      // Both were sorted, so the first waits in the inbox unchecked.
      ASSERT_TRUE(WaitFor([&] { return arrived->load() == 2 || s.IsClosed(); }));
      s.SetFirstCheck(&OpensWithJ);
    }
    if (row.first == 'X') {
      EXPECT_TRUE(WaitFor([&] { return s.IsClosed(); }));
      EXPECT_EQ(s.CloseReason(), kFirstRefusedText);
      EXPECT_EQ(s.TryRecv(), std::nullopt);
      EXPECT_EQ(RawRead(fd, 1).size(), 0u);  // the peer sees the close
    } else {
      std::vector<Bytes> got;
      EXPECT_TRUE(WaitFor([&] {
        while (auto m = s.TryRecv()) got.push_back(*m);
        return got.size() == 2;
      }));
      const std::vector<Bytes> want = {Bytes(first.begin() + 4, first.end()), Bytes(second.begin() + 4, second.end())};
      EXPECT_EQ(got, want);
      EXPECT_FALSE(s.IsClosed());
    }
    close(fd);
  }
}

long ResidentKiB() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Tcp, SlowSendersOfHugeFramesHoldLittle) {
  auto listener = LoopbackListener();
  Pair honest = Connect();
  const long before = ResidentKiB();
  constexpr int kSlow = 100;
  std::vector<int> fds;
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < kSlow; i++) {
    fds.push_back(RawConnect(listener->Addr()));
    auto c = listener->Accept();
    ASSERT_TRUE(c.ok());
    conns.push_back(std::move(*c));
    RawWrite(fds.back(), Frame(kMaxFrame, 1));  // the header of the largest frame, and one byte
  }
  ASSERT_TRUE(WaitFor([] { return FrameBytesHeld() == kSlow * kFrameFirstStep; })) << FrameBytesHeld();
  for (int fd : fds) RawWrite(fd, Bytes{1});
  // A frame that is all there meanwhile goes through at once.
  for (uint8_t i = 0; i < 50; i++) ASSERT_TRUE(honest.client->SendReliable(Bytes(100, i)).ok());
  int got = 0;
  EXPECT_TRUE(WaitFor([&] {
    while (auto m = honest.server->TryRecv()) EXPECT_EQ(*m, Bytes(100, static_cast<uint8_t>(got++)));
    return got == 50;
  }));
  EXPECT_EQ(FrameBytesHeld(), kSlow * kFrameFirstStep);
  EXPECT_LT(ResidentKiB() - before, 150 * 1024);
  for (int fd : fds) close(fd);
  EXPECT_TRUE(WaitFor([&] {
    for (auto& c : conns) {
      if (!c->IsClosed()) return false;
    }
    return FrameBytesHeld() == 0;
  }));
}

TEST(Tcp, LargeFramesShareTheBudgetAndAllArrive) {
  auto listener = LoopbackListener();
  constexpr int kSenders = 12;  // 96 MiB of frames against a 64 MiB budget
  constexpr size_t kBig = 8u << 20;
  std::vector<std::unique_ptr<Conn>> out, in;
  for (int i = 0; i < kSenders; i++) {
    auto c = Dial(listener->Addr());
    ASSERT_TRUE(c.ok());
    auto s = listener->Accept();
    ASSERT_TRUE(s.ok());
    out.push_back(std::move(*c));
    in.push_back(std::move(*s));
  }
  for (int i = 0; i < kSenders; i++) {
    Bytes big(kBig, static_cast<uint8_t>(i));
    big[12345] = 0x5A;
    ASSERT_TRUE(out[i]->SendReliable(big).ok());
  }
  std::vector<bool> arrived(kSenders, false);
  size_t most = 0;
  EXPECT_TRUE(WaitFor([&] {
    most = std::max(most, FrameBytesHeld());
    int done = 0;
    for (int i = 0; i < kSenders; i++) {
      if (auto m = in[i]->TryRecv()) {
        EXPECT_EQ(m->size(), kBig);
        EXPECT_EQ((*m)[0], i);
        EXPECT_EQ((*m)[12345], 0x5A);
        EXPECT_EQ(m->back(), i);
        arrived[i] = true;
      }
      done += arrived[i];
    }
    return done == kSenders;
  }));
  EXPECT_LE(most, kMaxFrameBytesHeld + kSenders * kFrameFirstStep);
  EXPECT_EQ(FrameBytesHeld(), 0u);
}

TEST(Tcp, PeerVanishingMidFrameClosesCleanly) {
  auto listener = LoopbackListener();
  struct Case {
    Bytes tail;
    std::string why;
  } cases[] = {
      {{}, "peer closed the connection"},
      {{0, 0}, "peer closed the connection inside a frame"},
      {Frame(100, 10), "peer closed the connection inside a frame"},
  };
  for (const Case& c : cases) {
    int fd = RawConnect(listener->Addr());
    auto conn = listener->Accept();
    ASSERT_TRUE(conn.ok());
    RawWrite(fd, Frame(2, 2));
    if (!c.tail.empty()) RawWrite(fd, c.tail);
    close(fd);
    Conn& s = **conn;
    ASSERT_TRUE(WaitFor([&] { return s.IsClosed(); }));
    EXPECT_EQ(s.CloseReason(), c.why) << c.tail.size();
    EXPECT_EQ(s.TryRecv(), Bytes(2, 0xAB));
    EXPECT_EQ(s.TryRecv(), std::nullopt);
    base::Status st = s.SendUnreliable(Bytes{1});
    ASSERT_FALSE(st.ok());
    EXPECT_EQ(st.error().Text(), "transport: connection closed");
  }
}

// The thread that receives in the test below, and how many merges ran on any other: none may,
// since the reader thread reads every connection of the process, and a merge there (a large
// snapshot decoded and encoded again) holds them all up.
std::atomic<std::thread::id> receiverThread;
std::atomic<int> mergesOffReceiver{0};

// A droppable message here is 'S', a count k, the k numbers it carries, then filler: it is sent
// carrying its own number, and the merge moves a dropped one's numbers before the next one's.
bool carryNumbers(std::span<const Bytes> dropped, Bytes& next) {
  if (std::this_thread::get_id() != receiverThread.load()) mergesOffReceiver++;
  Bytes carried;
  for (const Bytes& d : dropped) carried.insert(carried.end(), d.begin() + 2, d.begin() + 2 + d[1]);
  next[1] = static_cast<uint8_t>(next[1] + carried.size());
  next.insert(next.begin() + 2, carried.begin(), carried.end());
  return true;
}

// Frames tagged by their first byte: 'S' may be dropped, anything else must arrive. With a
// merge, what dropped ones carry arrives with the ones kept, however large they are: handed over
// as they came (TryRecvCarried) or merged on the receiving thread (TryRecv), never on the
// reader's. Past kMaxCarriedUnreadBytes carried the reader waits for the receiver instead.
TEST(Tcp, AnUnreadBacklogLosesItsOldestDroppableMessagesOnly) {
  auto listener = LoopbackListener();
  struct Case {
    const char* name;
    size_t size;       // of each droppable message as sent
    size_t survivors;  // droppable ones left after the burst, the newest (0: as the receiver keeps up)
    MergeFn merge;
    bool handed;  // taken with TryRecvCarried
  } cases[] = {
      {"many small", 100, kMaxUnreadDroppable, nullptr, false},
      {"few large", 600 << 10, 1, nullptr, false},  // two would pass the byte bound
      {"many small, merged", 100, kMaxUnreadDroppable, carryNumbers, false},
      {"many small, handed over", 100, kMaxUnreadDroppable, carryNumbers, true},
      {"past the carried bound, merged", 100 << 10, 0, carryNumbers, false},
      {"past the carried bound, handed over", 100 << 10, 0, carryNumbers, true},
  };
  receiverThread = std::this_thread::get_id();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mergesOffReceiver = 0;
    int fd = RawConnect(listener->Addr());
    auto conn = listener->Accept();
    ASSERT_TRUE(conn.ok());
    Conn& s = **conn;
    std::atomic<bool> ended{false};  // the reader thread has come to the end mark
    std::atomic<int> sorted{0};
    s.SetDroppable([&](std::span<const uint8_t> m) {
      if (m[0] == 'E') ended = true;
      sorted++;
      return m[0] == 'S';
    }, c.merge);
    // 30 droppable messages, a kept one after every third, then an end mark; nothing read yet.
    std::thread sender([&] {
      for (uint8_t i = 0; i < 30; i++) {
        Bytes f = Frame(static_cast<uint32_t>(c.size), c.size);
        f[4] = 'S';
        f[5] = 1;
        f[6] = i;
        RawWrite(fd, f);
        if (i % 3 == 2) RawWrite(fd, Bytes{0, 0, 0, 2, 'R', i});
      }
      RawWrite(fd, Bytes{0, 0, 0, 1, 'E'});
    });
    // Past the carried bound the reader waits for the receiver: it never comes to the end alone.
    // With nothing taken, it stops behind the third dropped (S2, as S10 comes), and the R after
    // every third S: 14 frames.
    if (c.survivors > 0) {
      EXPECT_TRUE(WaitFor([&] { return ended.load(); }));
    } else {
      EXPECT_TRUE(WaitFor([&] { return sorted == 14; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      EXPECT_EQ(sorted, 14);
    }
    std::vector<Bytes> got;
    std::vector<Bytes> carried;
    std::string handed;  // the numbers of those handed over, as they came
    ASSERT_TRUE(WaitFor([&] {
      for (;;) {
        std::optional<Bytes> m = c.handed ? s.TryRecvCarried(carried) : s.TryRecv();
        if (!m) break;
        if (!c.handed) carried.clear();
        for (const Bytes& d : carried) {
          EXPECT_EQ(d.size(), c.size);
          handed += std::to_string(d[2]) + " ";
        }
        if (c.handed && (*m)[0] == 'S') handed += std::to_string((*m)[2]) + " ";
        got.push_back(*m);
        if (got.back() == Bytes{'E'}) return true;
      }
      return false;
    }));
    sender.join();
    std::string kept, snaps, numbers;
    for (const Bytes& m : got) {
      if (m[0] == 'R') kept += std::to_string(m[1]) + " ";
      if (m[0] != 'S') continue;
      snaps += std::to_string(m[1 + m[1]]) + " ";  // its own number comes last
      for (int k = 0; k < m[1]; k++) numbers += std::to_string(m[2 + k]) + " ";
      EXPECT_EQ(m.size(), c.size + m[1] - 1);
    }
    EXPECT_EQ(kept, "2 5 8 11 14 17 20 23 26 29 ");
    std::string newest, every;
    for (size_t i = 30 - c.survivors; i < 30 && c.survivors > 0; i++) newest += std::to_string(i) + " ";
    for (size_t i = 0; i < 30; i++) every += std::to_string(i) + " ";
    if (c.survivors > 0) {
      EXPECT_EQ(snaps, newest);
    }
    EXPECT_EQ(c.handed ? handed : numbers, c.merge != nullptr ? every : newest);
    EXPECT_EQ(mergesOffReceiver, 0);
    close(fd);
  }
}

// A receiver that does not keep up holds a bounded backlog: the reader stops, the sender is held
// back once the socket's buffers are full too, and when the receiver reads again every message
// arrives in order. A reader waiting for room still ends with its connection.
TEST(Tcp, AnUnreadBacklogStopsTheReaderAndLosesNothing) {
  auto listener = LoopbackListener();
  for (const bool drain : {true, false}) {
    SCOPED_TRACE(drain ? "drained" : "closed while full");
    int fd = RawConnect(listener->Addr());
    auto conn = listener->Accept();
    ASSERT_TRUE(conn.ok());
    // More than the kernel buffers of a loopback connection hold (32 MiB of receive window at
    // most here): only a reader that takes it all in lets the sender finish.
    constexpr uint32_t kFrames = 96 << 10;
    constexpr size_t kBody = 1000;
    std::atomic<uint32_t> sent{0};
    std::thread sender([&] {
      Bytes f = Frame(kBody, kBody);
      for (uint32_t i = 0; i < kFrames; i++) {
        f[4] = static_cast<uint8_t>(i >> 8);
        f[5] = static_cast<uint8_t>(i);
        for (size_t off = 0; off < f.size();) {
          ssize_t k = send(fd, f.data() + off, f.size() - off, MSG_NOSIGNAL);
          if (k <= 0) return;  // the connection was closed
          off += static_cast<size_t>(k);
        }
        sent = i + 1;
      }
    });
    // Wait until the sender is held back (or, without a bound, done).
    uint32_t last = 0;
    for (int still = 0; still < 20 && sent < kFrames;) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      still = sent == last ? still + 1 : 0;
      last = sent;
    }
    EXPECT_LT(sent.load(), kFrames) << "the reader took everything in";
    if (drain) {
      uint32_t got = 0;
      EXPECT_TRUE(WaitFor([&] {
        while (auto m = (*conn)->TryRecv()) {
          EXPECT_EQ(m->size(), kBody);
          EXPECT_EQ((*m)[0], static_cast<uint8_t>(got >> 8));
          EXPECT_EQ((*m)[1], static_cast<uint8_t>(got));
          got++;
        }
        return got == kFrames;
      }));
      EXPECT_FALSE((*conn)->IsClosed());
    }
    conn->reset();  // joins a reader that may be waiting for room; the sender's send then fails
    sender.join();
    close(fd);
  }
}

// Frames read ahead into the connection's own buffer, where the socket's readiness never tells of
// them, still arrive with the peer silent: here the reader stops at a full inbox with the rest
// of one write read ahead, and goes on once the receiver takes some.
TEST(Tcp, FramesReadAheadPastAFullInboxArriveWithThePeerSilent) {
  auto listener = LoopbackListener();
  int fd = RawConnect(listener->Addr());
  auto conn = listener->Accept();
  ASSERT_TRUE(conn.ok());
  Conn& s = **conn;
  std::atomic<size_t> sorted{0};  // frames the reader has taken in
  s.SetDroppable([&](std::span<const uint8_t>) {
    sorted++;
    return false;
  }, nullptr);
  constexpr size_t kFrames = kMaxUnread + 44;
  Bytes burst;
  for (size_t i = 0; i < kFrames; i++) burst.insert(burst.end(), {0, 0, 0, 1, static_cast<uint8_t>(i)});
  RawWrite(fd, burst);
  ASSERT_TRUE(WaitFor([&] { return sorted == kMaxUnread; }));  // the reader waits for room
  std::vector<uint8_t> got;
  EXPECT_TRUE(WaitFor([&] {
    while (auto m = s.TryRecv()) got.push_back((*m)[0]);
    return got.size() == kFrames;
  }, std::chrono::seconds(3))) << got.size();
  for (size_t i = 0; i < got.size(); i++) ASSERT_EQ(got[i], static_cast<uint8_t>(i));
  close(fd);
}

// The same when a read turn ends on its byte budget with the last of a burst in the buffer: one
// large frame and small ones just past the turn, in one write.
TEST(Tcp, ABurstPastOneReadTurnArrivesWithThePeerSilent) {
  auto listener = LoopbackListener();
  for (size_t large = 5000; large <= 9000; large += 500) {
    for (size_t small : {100, 250}) {
      for (size_t past : {1, 300}) {  // bytes of the burst past 64 KiB
        SCOPED_TRACE(base::Sprintf("%d-byte frame, %d-byte ones, %d past", large, small, past));
        int fd = RawConnect(listener->Addr());
        auto conn = listener->Accept();
        ASSERT_TRUE(conn.ok());
        Bytes burst = Frame(static_cast<uint32_t>(large), large);
        size_t frames = 1;
        while (burst.size() < (64u << 10) + past) {
          Bytes f = Frame(static_cast<uint32_t>(small), small);
          f[4] = static_cast<uint8_t>(frames++);
          burst.insert(burst.end(), f.begin(), f.end());
        }
        RawWrite(fd, burst);
        size_t got = 0;
        EXPECT_TRUE(WaitFor([&] {
          while (auto m = (*conn)->TryRecv()) {
            EXPECT_EQ(m->size(), got == 0 ? large : small);
            if (got > 0) {
              EXPECT_EQ((*m)[0], static_cast<uint8_t>(got));
            }
            got++;
          }
          return got == frames;
        }, std::chrono::seconds(2))) << got << " of " << frames;
        close(fd);
      }
    }
  }
}

size_t Threads() {
  size_t n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/task")) n += e.exists();
  return n;
}

// A dialled connection to a peer that never reads, with a small receive window: the writer stalls
// on the first large message, and whatever is sent after it waits in the queue.
struct stalledPeer {
  int lfd = -1, peer = -1;
  std::unique_ptr<Conn> conn;

  stalledPeer() {
    std::string addr;
    lfd = testing::RawListen(addr, 4096);
    auto c = Dial(addr);
    EXPECT_TRUE(c.ok());
    if (c.ok()) conn = std::move(*c);
    peer = accept(lfd, nullptr, nullptr);
  }
  // Sends the message the writer stalls on and waits until it has: the message is too large to
  // go straight to the socket, so the first of its bytes that reach the peer are the writer's.
  void stall() {
    ASSERT_TRUE(conn->SendReliable(Bytes(kMaxFrame, 1)).ok());
    ASSERT_TRUE(WaitFor([&] {
      int waiting = 0;
      return ioctl(peer, FIONREAD, &waiting) == 0 && waiting > 0;
    })) << "the writer sent nothing";
  }
  // The peer reads one whole frame.
  Bytes read() {
    uint8_t head[4];
    if (!readFull(head, 4)) return {};
    Bytes b((size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3]);
    if (!readFull(b.data(), b.size())) return {};
    return b;
  }
  // False on the peer's close or after 10 s without a byte: a writer that never comes back
  // fails the test rather than hanging it in recv.
  bool readFull(uint8_t* p, size_t n) {
    while (n > 0) {
      pollfd pf{peer, POLLIN, 0};
      if (poll(&pf, 1, 10000) != 1) return false;
      ssize_t k = recv(peer, p, n, 0);
      if (k <= 0) return false;
      p += k;
      n -= static_cast<size_t>(k);
    }
    return true;
  }
  ~stalledPeer() {
    if (conn) conn->Close();  // wakes the writer blocked in its write
    conn.reset();             // joins it
    close(peer);
    close(lfd);
  }
};

// Short messages to a peer that reads late go straight to the socket until it takes no more,
// the last of them maybe only in part; the rest of that frame and all after it wait for a
// writer (and age). The peer reads every one whole and in order.
TEST(Tcp, ShortMessagesPastAFullSocketArriveWhole) {
  stalledPeer p;
  auto nth = [](uint32_t i) {
    Bytes m(2000 + i * 37 % 2096, static_cast<uint8_t>(i));
    m[0] = static_cast<uint8_t>(i >> 8);
    return m;
  };
  uint32_t sent = 0;
  while (p.conn->SendBehind() == std::chrono::nanoseconds(0)) {
    ASSERT_LT(sent, 10000u) << "the socket took everything";
    ASSERT_TRUE(p.conn->SendReliable(nth(sent++)).ok());
  }
  for (const uint32_t end = sent + 100; sent < end;) ASSERT_TRUE(p.conn->SendReliable(nth(sent++)).ok());
  for (uint32_t i = 0; i < sent; i++) ASSERT_EQ(p.read(), nth(i)) << i;
}

TEST(Tcp, FullSendQueueRefusesReliableAndDropsUnreliable) {
  stalledPeer p;
  p.stall();
  Conn& conn = *p.conn;
  base::Status st = base::Ok();
  size_t sent = 0;
  while (sent <= kSendQueue + 1) {
    st = conn.SendReliable(Bytes{2});
    if (!st.ok()) break;
    sent++;
  }
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "transport: send buffer full");
  EXPECT_GE(sent, kSendQueue - 1);
  EXPECT_TRUE(conn.SendUnreliable(Bytes{3}).ok());
  EXPECT_FALSE(conn.IsClosed());  // a full count of messages is the sender's to wait out
}

// Behind a stalled write, droppable messages give way to newer ones, so only the newest few wait
// however many are sent, and every reliable one still arrives in order; how long the oldest has
// waited shows, and goes back to nothing once the peer has read it all.
TEST(Tcp, AStalledPeerGetsTheNewestDroppableMessagesAndEveryReliableOne) {
  stalledPeer p;
  p.stall();
  Conn& conn = *p.conn;
  for (uint8_t i = 0; i < 100; i++) {
    Bytes snap(1000, i);
    snap[0] = 'S';
    ASSERT_TRUE(conn.SendUnreliable(snap).ok());
    if (i % 10 == 9) {
      ASSERT_TRUE(conn.SendReliable(Bytes{'R', i}).ok());
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_GE(conn.SendBehind(), std::chrono::milliseconds(30));
  EXPECT_EQ(p.read().size(), kMaxFrame);
  std::string kept, snaps;
  // Reliable ones go on past snapshots the socket holds back, so the last reliable one may come
  // before the last snapshots: read until both have.
  while (kept.find("99 ") == std::string::npos || snaps.find("99 ") == std::string::npos) {
    Bytes m = p.read();
    ASSERT_FALSE(m.empty());
    (m[0] == 'R' ? kept : snaps) += std::to_string(m[1]) + " ";
  }
  EXPECT_EQ(kept, "9 19 29 39 49 59 69 79 89 99 ");
  std::string newest;
  for (size_t i = 100 - kMaxUnsentDroppable; i < 100; i++) newest += std::to_string(i) + " ";
  EXPECT_EQ(snaps, newest);
  EXPECT_TRUE(WaitFor([&] { return conn.SendBehind() == std::chrono::nanoseconds(0); }));
  EXPECT_FALSE(conn.IsClosed());
}

// A replaceable message is 'S', its number, then the events it carries; merging puts the events
// of the dropped ones before the newer one's own, and tells how often it ran, how many it merged
// and on which thread.
std::atomic<size_t> merged{0}, merges{0};
std::atomic<std::thread::id> mergedOn{};
bool MergeEvents(std::span<const Bytes> dropped, Bytes& next) {
  Bytes events;
  for (const Bytes& d : dropped) events.insert(events.end(), d.begin() + 2, d.end());
  next.insert(next.begin() + 2, events.begin(), events.end());
  merged += dropped.size();
  merges++;
  mergedOn = std::this_thread::get_id();
  return true;
}

// Behind a stalled write, replaceable messages give way to newer ones as droppable ones do, but
// hand what they carry on: the few that leave carry every event, once each and in order. Nothing
// is merged while the socket takes nothing, however long: the merge runs once, on a writer, for
// the message that leaves.
TEST(Tcp, AStalledPeerGetsWhatDroppedMessagesCarry) {
  stalledPeer p;
  p.stall();
  Conn& conn = *p.conn;
  merged = merges = 0;
  constexpr uint8_t kSent = 100;
  for (uint8_t i = 0; i < kSent; i++) {
    ASSERT_TRUE(conn.SendReplaceable(Bytes{'S', i, i}, &MergeEvents).ok());
    if (i % 10 == 9) {
      ASSERT_TRUE(conn.SendReliable(Bytes{'R', i}).ok());
    }
  }
  ASSERT_TRUE(WaitFor([&] { return conn.SendBehind() >= std::chrono::milliseconds(200); }));
  EXPECT_EQ(merges, 0u);
  EXPECT_EQ(p.read().size(), kMaxFrame);
  std::string kept, snaps;
  Bytes events;
  // Reliable ones go on past snapshots the socket holds back, so the last reliable one may come
  // before the last snapshots: read until both have.
  while (kept.find("99 ") == std::string::npos || snaps.find("99 ") == std::string::npos) {
    Bytes m = p.read();
    ASSERT_FALSE(m.empty());
    if (m[0] == 'R') {
      kept += std::to_string(m[1]) + " ";
      continue;
    }
    snaps += std::to_string(m[1]) + " ";
    events.insert(events.end(), m.begin() + 2, m.end());
  }
  EXPECT_EQ(kept, "9 19 29 39 49 59 69 79 89 99 ");
  std::string newest;
  for (size_t i = kSent - kMaxUnsentDroppable; i < kSent; i++) newest += std::to_string(i) + " ";
  EXPECT_EQ(snaps, newest);
  Bytes every(kSent);
  for (uint8_t i = 0; i < kSent; i++) every[i] = i;
  EXPECT_EQ(events, every);
  EXPECT_EQ(merges, 1u);
  EXPECT_EQ(merged, kSent - kMaxUnsentDroppable);
  EXPECT_NE(mergedOn.load(), std::this_thread::get_id());
  EXPECT_FALSE(conn.IsClosed());
}

// A peer that never reads (its receive window as the system makes it) stops the system taking
// more within a bounded send buffer, not the megabytes that its autotuning would grow to: what is
// sent from then on waits, and ages, so the owner can tell a stalled peer within a second or two.
TEST(Tcp, APeerThatNeverReadsHoldsABoundedSendBuffer) {
  std::string addr;
  const int lfd = testing::RawListen(addr);
  auto c = Dial(addr);
  ASSERT_TRUE(c.ok());
  const int peer = accept(lfd, nullptr, nullptr);
  Conn& conn = **c;
  const Bytes msg(64u << 10, 5);
  size_t taken = 0;
  for (;;) {
    ASSERT_TRUE(conn.SendReliable(msg).ok());
    const bool handed = WaitFor([&] { return conn.SendBehind() == std::chrono::nanoseconds(0); },
                                std::chrono::seconds(1));
    if (!handed) break;
    taken += msg.size();
    ASSERT_LT(taken, kMaxUnsentBytes) << "the system took everything";
  }
  EXPECT_LT(taken, 1u << 20);
  EXPECT_FALSE(conn.IsClosed());
  close(peer);
  close(lfd);
}

// Reliable messages are never dropped: one that would take the unsent backlog past its bound is
// refused and ends the connection, with the reason.
TEST(Tcp, AReliableBacklogPastItsBoundClosesTheConnection) {
  stalledPeer p;
  p.stall();
  Conn& conn = *p.conn;
  constexpr size_t kMiB = 1u << 20;
  size_t sent = 0;
  base::Status st = base::Ok();
  while (sent < 2 * kMaxUnsentBytes / kMiB) {
    st = conn.SendReliable(Bytes(kMiB, 7));
    if (!st.ok()) break;
    sent++;
  }
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "transport: send buffer full");
  EXPECT_LE(sent * kMiB, kMaxUnsentBytes);
  EXPECT_GE((sent + 1) * kMiB, kMaxUnsentBytes);
  EXPECT_TRUE(conn.IsClosed());
  EXPECT_NE(conn.CloseReason().find("bytes unsent"), std::string::npos) << conn.CloseReason();
  st = conn.SendUnreliable(Bytes{1});
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "transport: connection closed");
}

// Connections that are read, or answered with a short message and closed, cost no thread of
// their own, however many, and the answers arrive; those whose messages must wait for their
// sockets share the few writers, however many stall.
TEST(Tcp, OnlyMessagesThatWaitUseWriterThreadsAndStalledPeersShareThem) {
  auto listener = LoopbackListener();
  Pair warm = Connect();  // the process's reading is set up
  ASSERT_TRUE(warm.client->SendReliable(Bytes{1}).ok());
  ASSERT_TRUE(WaitFor([&] { return warm.server->TryRecv().has_value(); }));
  const size_t before = Threads();
  constexpr int kConns = 200, kAnswered = 10;
  std::vector<int> fds;
  std::vector<std::unique_ptr<Conn>> conns;
  for (int i = 0; i < kConns; i++) {
    fds.push_back(RawConnect(listener->Addr()));
    RawWrite(fds.back(), Frame(1, 1));
    auto c = listener->Accept();
    ASSERT_TRUE(c.ok());
    conns.push_back(std::move(*c));
  }
  for (auto& c : conns) ASSERT_TRUE(WaitFor([&] { return c->TryRecv().has_value(); }));
  EXPECT_EQ(Threads(), before);
  for (int i = 0; i < kAnswered; i++) ASSERT_TRUE(conns[i]->SendReliable(Bytes{2, static_cast<uint8_t>(i)}).ok());
  EXPECT_EQ(Threads(), before);
  conns.clear();
  for (int i = 0; i < kAnswered; i++) {
    EXPECT_EQ(RawRead(fds[i], 7), (Bytes{0, 0, 0, 2, 2, static_cast<uint8_t>(i)}));  // then the close
  }
  {
    std::vector<std::unique_ptr<stalledPeer>> stalled(12);
    for (auto& p : stalled) {
      p = std::make_unique<stalledPeer>();
      p->stall();
    }
    for (auto& p : stalled) EXPECT_GT(p->conn->SendBehind(), std::chrono::nanoseconds(0));
    EXPECT_LE(Threads(), before + kWriterThreads + 1);
  }
  for (int fd : fds) close(fd);
}

// A child made by fork has none of its parent's threads, the poller among them: its own
// connections are still read.
TEST(Tcp, AForkedChildReadsItsOwnConnections) {
  Pair warm = Connect();  // the parent's poller runs
  ASSERT_TRUE(warm.client->SendReliable(Bytes{1}).ok());
  ASSERT_TRUE(WaitFor([&] { return warm.server->TryRecv().has_value(); }));
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    auto l = Listen("127.0.0.1:0");
    if (!l.ok()) _exit(2);
    auto c = Dial((*l)->Addr());
    auto s = (*l)->Accept();
    if (!c.ok() || !s.ok() || !(*c)->SendReliable(Bytes{2}).ok()) _exit(3);
    for (int i = 0; i < 5000; i++) {
      if ((*s)->TryRecv()) _exit(0);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Both ends of a connected pair of sockets, each wrapped as a connection; none when the pair
// cannot be made.
std::pair<std::unique_ptr<Conn>, std::unique_ptr<Conn>> SocketPair() {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return {};
  return {newTCPConn(sv[0]), newTCPConn(sv[1])};
}

// In a child: whether b receives what a sends, within five seconds.
bool Carries(Conn& a, Conn& b) {
  if (!a.SendReliable(Bytes{9}).ok()) return false;
  for (int i = 0; i < 5000; i++) {
    if (auto m = b.TryRecv()) return *m == Bytes{9};
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

// Runs child in a child made by fork and gives its exit code (-1 when it did not exit).
int InChild(const std::function<int()>& child) {
  const pid_t pid = fork();
  if (pid == 0) _exit(child());
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Carries a message both ways on a pair of its own in this process. The sanitizer build checks a
// dynamic type through a pipe the first time it meets it, which a child with every descriptor
// gone could not open: a child made after this inherits the checks, not the poller.
bool MeetTheConnectionTypes() {
  auto [a, b] = SocketPair();
  return a != nullptr && Carries(*a, *b) && Carries(*b, *a);
}

// A process whose first connection meets the descriptor limit cannot make its reader then: that
// connection closes, and one made once descriptors are free again is read.
TEST(Tcp, AReaderThatCouldNotBeMadeIsMadeByALaterConnection) {
  ASSERT_TRUE(MeetTheConnectionTypes());
  EXPECT_EQ(InChild([] {
    int first[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, first) != 0) return 2;
    rlimit rl{};
    getrlimit(RLIMIT_NOFILE, &rl);
    rl.rlim_cur = std::min<rlim_t>(rl.rlim_cur, 256);
    if (setrlimit(RLIMIT_NOFILE, &rl) != 0) return 3;
    std::vector<int> held;
    for (int fd; (fd = dup(first[1])) >= 0;) held.push_back(fd);
    auto deaf = newTCPConn(first[0]);
    if (!deaf->IsClosed() || deaf->CloseReason() != "read: no poller") return 4;
    for (int fd : held) close(fd);
    auto [a, b] = SocketPair();
    if (a == nullptr || a->IsClosed() || b->IsClosed()) return 5;
    return Carries(*a, *b) && Carries(*b, *a) ? 0 : 1;
  }), 0);
}

// A child made by fork numbers its connections afresh, so one it inherited may share a number
// with one of its own: closing the inherited one leaves its own read.
TEST(Tcp, AForkedChildClosingAnInheritedConnectionKeepsItsOwn) {
  ASSERT_TRUE(MeetTheConnectionTypes());
  EXPECT_EQ(InChild([] {
    auto [inheritedA, inheritedB] = SocketPair();  // this child's first connections
    if (inheritedA == nullptr) return 2;
    return InChild([&] {
      auto [a, b] = SocketPair();  // the grandchild's, numbered as the inherited ones
      if (a == nullptr) return 2;
      inheritedA->Close();
      inheritedB->Close();
      return Carries(*a, *b) && Carries(*b, *a) ? 0 : 1;
    });
  }), 0);
}

TEST(Tcp, ClosingEitherSideEndsBoth) {
  for (int side = 0; side < 2; side++) {
    Pair p = Connect();
    ASSERT_TRUE(p.client->SendReliable(Bytes{1}).ok());
    ASSERT_TRUE(WaitFor([&] { return p.server->TryRecv().has_value(); }));
    Conn& closing = side == 0 ? *p.client : *p.server;
    Conn& other = side == 0 ? *p.server : *p.client;
    EXPECT_EQ(closing.CloseReason(), "");
    closing.Close();
    EXPECT_TRUE(closing.IsClosed());
    EXPECT_EQ(closing.CloseReason(), "closed by this side");
    EXPECT_TRUE(WaitFor([&] { return other.IsClosed(); }));
    EXPECT_EQ(other.CloseReason(), "peer closed the connection");
    p.client.reset();
    p.server.reset();
  }
}

bool Tag(Bytes& m) {
  m.push_back(0xEE);
  return true;
}
bool Drop(Bytes&) { return false; }

TEST(Tcp, SendFinishedRunsOnTheWriter) {
  Pair p = Connect();
  ASSERT_TRUE(p.client->SendFinished(Delivery::Reliable, {1}, &Tag).ok());
  ASSERT_TRUE(p.client->SendFinished(Delivery::Unreliable, {2}, &Drop).ok());
  ASSERT_TRUE(p.client->SendFinished(Delivery::Unreliable, {3}, nullptr).ok());
  std::vector<Bytes> got;
  ASSERT_TRUE(WaitFor([&] {
    while (auto m = p.server->TryRecv()) got.push_back(*m);
    return got.size() == 2;
  }));
  EXPECT_EQ(got[0], (Bytes{1, 0xEE}));
  EXPECT_EQ(got[1], Bytes{3});
  p.client->Close();
  base::Status st = p.client->SendFinished(Delivery::Reliable, {4}, &Tag);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "transport: connection closed");
}

TEST(Tcp, ClosingTheListenerWakesAccept) {
  auto listener = LoopbackListener();
  std::string error;
  std::thread t([&] {
    auto c = listener->Accept();
    error = c.ok() ? "accepted" : c.error().Text();
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  listener->Close();
  t.join();
  EXPECT_NE(error.find("listener closed"), std::string::npos) << error;
  EXPECT_FALSE(listener->Accept().ok());
  // The port is free again and nothing listens there any more.
  std::string addr = listener->Addr();
  listener.reset();
  EXPECT_FALSE(Dial(addr).ok());
}

TEST(Tcp, AddressErrorsAreReturned) {
  for (const char* bad : {"no-port", "256.0.0.1:1"}) {
    EXPECT_FALSE(Dial(bad).ok()) << bad;
  }
  EXPECT_FALSE(Listen("127.0.0.1").ok());
  auto l = LoopbackListener();
  EXPECT_FALSE(Listen(l->Addr()).ok());  // in use
}

}  // namespace
}  // namespace transport
