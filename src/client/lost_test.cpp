// Losing the server, through real TCP on loopback: a raw socket plays the server, so it can
// close, stall or send broken frames whenever the test says.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <thread>

#include "client/bombs_test.h"
#include "client/testing_test.h"
#include "protocol/snapshot_merge.h"
#include "transport/tcp.h"
#include "transport/testing.h"

namespace client {
namespace {

using Bytes = std::vector<uint8_t>;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The merge that the next countedConn is given in place of the client's own, when set.
transport::MergeFn mergeForNext = nullptr;

// The client's TCP connection, counting the messages its reader has sorted: once the n-th has
// been, the ones before it are in the inbox, since the reader sorts and queues them one by one.
struct countedConn final : transport::Conn {
  std::unique_ptr<transport::Conn> inner;
  std::shared_ptr<std::atomic<int>> sorted = std::make_shared<std::atomic<int>>(0);
  transport::MergeFn mergeWith = std::exchange(mergeForNext, nullptr);

  explicit countedConn(std::unique_ptr<transport::Conn> c) : inner(std::move(c)) {}
  void Close() override { inner->Close(); }
  bool IsClosed() override { return inner->IsClosed(); }
  base::Status SendReliable(std::span<const uint8_t> m) override { return inner->SendReliable(m); }
  base::Status SendUnreliable(std::span<const uint8_t> m) override { return inner->SendUnreliable(m); }
  std::optional<std::vector<uint8_t>> TryRecv() override { return inner->TryRecv(); }
  std::optional<std::vector<uint8_t>> TryRecvCarried(std::vector<std::vector<uint8_t>>& carried) override {
    return inner->TryRecvCarried(carried);
  }
  std::string CloseReason() override { return inner->CloseReason(); }
  transport::Arrived Arrival() override { return inner->Arrival(); }
  void SetDroppable(transport::DroppableFn fn, transport::MergeFn merge) override {
    inner->SetDroppable(
        [fn = std::move(fn), n = sorted](std::span<const uint8_t> m) {
          const bool droppable = fn(m);
          n->fetch_add(1);
          return droppable;
        },
        mergeWith != nullptr ? mergeWith : merge);
  }
};

// A client dialled to a raw socket that the test writes by hand; the client's clock is the test's.
struct TcpServer : testing::Test {
  int listenFd = -1, fd = -1;
  std::unique_ptr<Client> c;
  std::shared_ptr<std::atomic<int>> sorted;  // messages the client's reader has sorted
  Duration now{0};

  void SetUp() override {
    std::string addr;
    listenFd = transport::testing::RawListen(addr);
    auto dialled = transport::Dial(addr);
    ASSERT_TRUE(dialled.ok());
    fd = accept(listenFd, nullptr, nullptr);
    ASSERT_GE(fd, 0);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // small frames leave at once
    auto conn = std::make_shared<countedConn>(std::move(*dialled));
    sorted = conn->sorted;
    auto made = New(std::move(conn), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    readJoin();
    now = Duration{0};
    c->SetClock([this] { return now; });
  }
  void TearDown() override {
    c.reset();
    if (fd >= 0) close(fd);
    close(listenFd);
  }

  void write(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
      ASSERT_GT(k, 0);
      off += static_cast<size_t>(k);
    }
  }
  // The client's join request, read whole (with a bound on the wait).
  void readJoin() {
    timeval limit{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    Bytes head(4);
    ASSERT_EQ(recv(fd, head.data(), 4, MSG_WAITALL), 4);
    Bytes body((size_t{head[0]} << 24) | (size_t{head[1]} << 16) | (size_t{head[2]} << 8) | head[3]);
    ASSERT_EQ(recv(fd, body.data(), body.size(), MSG_WAITALL), static_cast<ssize_t>(body.size()));
    auto m = protocol::DecodeClient(body);
    ASSERT_TRUE(m.ok() && m->Join);
  }

  // Reads what the client sent since: closing with unread bytes would reset the connection.
  void hangUp() {
    uint8_t sink[4096];
    while (recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
    }
    close(fd);
    fd = -1;
  }

  // Polls (on the real clock) until done or 5 s have passed; the time it took.
  Duration pollUntil(const std::function<bool()>& done) {
    const auto start = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() - start < seconds(5)) {
      std::this_thread::sleep_for(milliseconds(1));
      c->Poll();
    }
    return std::chrono::steady_clock::now() - start;
  }

  // After the join acknowledgement and n more messages: writes an undecodable frame (which the
  // client ignores) and waits (10 s at most) until it has arrived, when all before it wait in the
  // inbox.
  void settle(int n) {
    write(frame({0xFF}));
    awaitSorted(1 + n + 1);
  }
  // Waits (10 s at most) until the client's reader has sorted n messages.
  void awaitSorted(int n) {
    const auto start = std::chrono::steady_clock::now();
    while (sorted->load() < n && std::chrono::steady_clock::now() - start < seconds(10)) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    ASSERT_GE(sorted->load(), n);
  }

  void join() {
    write(wireFrame({.Kind = protocol::ServerJoinAck,
                   .JoinAck = std::make_shared<protocol::JoinAck>(FakeServer::ack())}));
    pollUntil([&] { return c->Ready(); });
    ASSERT_TRUE(c->Ready());
  }
};

TEST_F(TcpServer, EveryWayOfLosingTheServerIsNoticed) {
  const Bytes half = {0, 0, 0, 100, 1, 2, 3};
  struct Case {
    const char* name;
    std::function<void(TcpServer&)> act;
    bool stalls;  // noticed only by the silence
    std::string why;
  } cases[] = {
      {"closes", [](TcpServer& t) { t.hangUp(); }, false, "peer closed the connection"},
      {"frame of 0 bytes", [](TcpServer& t) { t.write(frame({}, 0)); }, false,
       "frame of 0 bytes (want 1 to 67108864)"},
      {"frame over the limit", [](TcpServer& t) { t.write(frame({}, transport::kMaxFrame + 1)); },
       false, "frame of 67108865 bytes (want 1 to 67108864)"},
      {"half a frame, then closes",
       [&](TcpServer& t) {
         t.write(half);
         t.hangUp();
       },
       false, "peer closed the connection inside a frame"},
      {"half a frame, then stalls", [&](TcpServer& t) { t.write(half); }, true,
       "nothing from the server for 10 s"},
      {"silent", [](TcpServer&) {}, true, "nothing from the server for 10 s"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    join();
    snapshot::World w;
    w.Tick = 1;
    w.Ships = {FakeServer::ship(1, {50, 50})};
    write(wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}));
    pollUntil([&] { return c->World().Tick == 1; });
    ASSERT_EQ(c->World().Tick, 1u);  // heard last at 0 s on the client's clock

    k.act(*this);
    if (k.stalls) {
      // What it sent last (half a frame, say) is its last progress: taken at 0 s.
      std::this_thread::sleep_for(milliseconds(20));
      c->Poll();
      now = seconds(10) - milliseconds(1);
      c->Poll();
      EXPECT_EQ(c->Lost(), "");
      now = seconds(10);
      c->Poll();
    } else {
      const Duration took = pollUntil([&] { return !c->Lost().empty(); });
      std::printf("%s: noticed after %.1f ms\n", k.name,
                  std::chrono::duration<double, std::milli>(took).count());
    }
    EXPECT_EQ(c->Lost(), k.why);
    EXPECT_EQ(c->World().Tick, 1u);
  }
}

// The window, GL and audio come up between the join and the first poll of play; a server that
// stalled meanwhile is lost 10 s after its last message arrived, not 10 s after that poll.
TEST_F(TcpServer, AStallDuringStartUpIsNoticedTenSecondsAfterTheLastMessage) {
  // The real clock, moved on by hand: the connection notes arrivals on the real one.
  const auto start = std::chrono::steady_clock::now();
  Duration skipped{0};
  auto clock = [&] { return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now() - start) + skipped; };
  c->SetClock(clock);
  join();
  snapshot::World w;
  w.Tick = 1;
  w.Ships = {FakeServer::ship(1, {50, 50})};
  write(wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}));
  const Duration sent = clock();  // the server's last message; then it stalls
  awaitSorted(2);                 // the acknowledgement and the snapshot have arrived
  std::this_thread::sleep_for(milliseconds(1500));  // start-up: no poll meanwhile
  c->Poll();
  ASSERT_EQ(c->World().Tick, 1u);
  skipped += sent + seconds(9) - clock();
  c->Poll();
  EXPECT_EQ(c->Lost(), "");
  // 10.5 s after the message, though the poll took it only about 9 s ago.
  skipped += sent + milliseconds(10500) - clock();
  c->Poll();
  EXPECT_EQ(c->Lost(), "nothing from the server for 10 s");
}

// A server over the network that answers the join and then shows nothing (no snapshot, though
// it may go on talking) is lost after 5 s without one, with its reason; one whose first snapshot
// is late, or that pauses while saying nothing, is not. Steps are 500 ms apart on the test's
// clock: S a snapshot, C a chat line, . nothing.
TEST_F(TcpServer, AServerThatShowsNothingIsLostAfterFiveSeconds) {
  const std::string why = "the server sent no view of the arena for 5 s";
  struct Case {
    const char* name;
    std::string steps;
    int lostAt;  // the step at which it is lost, -1 never
  } cases[] = {
      {"only chat after the join", "CCCCCCCCCCCCCC", 10},
      {"nothing at all after the join", "..............", 10},
      {"snapshots, then only chat", "SSSCCCCCCCCCCCCC", 13},
      {"first snapshot 2 s late", "....SSSSSSSSSSSS", -1},
      {"a 3 s pause in the host", "SS......SSSSSSSSS", -1},
      {"a 4.5 s pause with chat", "SCCCCCCCCCSSSS", -1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    SetUp();
    join();
    int messages = 1;  // the join answer
    int lostAt = -1;
    for (size_t i = 0; i < k.steps.size() && lostAt < 0; i++) {
      now = milliseconds(500 * static_cast<int64_t>(i + 1));
      if (k.steps[i] == 'S') {
        snapshot::World w;
        w.Tick = i + 1;
        w.Ships = {FakeServer::ship(1, {50, 50})};
        write(wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}));
        awaitSorted(++messages);
      } else if (k.steps[i] == 'C') {
        write(wireFrame({.Kind = protocol::ServerChat,
                         .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"Vega", "hi"})}));
        awaitSorted(++messages);
      }
      c->Poll();
      if (!c->Lost().empty()) lostAt = static_cast<int>(i + 1);
    }
    EXPECT_EQ(lostAt, k.lostAt);
    EXPECT_EQ(c->Lost(), k.lostAt >= 0 ? why : "");
  }
}

// Big snapshots, each with a kill, written at once: two together outgrow what the inbox keeps of
// the droppable kind, and a small newer one overtakes a big one on the decoder's thread. Every
// kill comes, once and in the order they happened, and the world shown is the newest.
TEST_F(TcpServer, BigSnapshotsInOneWriteGiveEveryKillInOrder) {
  auto snapshotFrame = [](uint64_t tick, bool big) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {FakeServer::ship(1, {50, 50})};
    w.Bullets.resize(big ? 40000 : 1);
    for (size_t i = 0; i < w.Bullets.size(); i++) {
      w.Bullets[i].ID = i + 1;
      w.Bullets[i].Pos = {0.5 + static_cast<double>(i), 1.25 * static_cast<double>(i)};
    }
    w.Events = {{.Type = sim::EventKill, .Killer = "K" + std::to_string(tick), .Victim = "V"}};
    auto b = protocol::EncodeServerFor({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)},
                                       false);
    EXPECT_TRUE(b.ok());
    EXPECT_EQ(b->size() >= transport::kMaxUnreadDroppableBytes / 2, big);
    return frame(*b);
  };
  for (const bool secondBig : {true, false}) {
    SCOPED_TRACE(secondBig ? "two big" : "big, then small");
    TearDown();
    SetUp();
    join();
    Bytes both = snapshotFrame(1, true);
    const Bytes second = snapshotFrame(2, secondBig);
    both.insert(both.end(), second.begin(), second.end());
    write(both);
    awaitSorted(3);  // both wait unread
    std::vector<std::string> kills;
    pollUntil([&] {
      for (const sim::Event& e : c->DrainEvents()) kills.push_back(e.Killer);
      return kills.size() >= 2;
    });
    EXPECT_EQ(kills, (std::vector<std::string>{"K1", "K2"}));
    EXPECT_EQ(c->World().Tick, 2u);
  }
}

// The game reads nothing for a while: of the snapshots only the newest are applied, but every
// event of those dropped comes with them, and no other message is lost.
TEST_F(TcpServer, ABacklogLosesOnlyItsOldestSnapshotsAndNoneOfTheirEvents) {
  join();
  auto send = [&](protocol::ServerMsg m) { write(wireFrame(m)); };
  for (uint64_t tick = 1; tick <= 40; tick++) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {FakeServer::ship(1, {50, 50})};
    w.Events = {sim::Event{.Level = static_cast<int64_t>(tick)}};
    send({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    if (tick % 10 == 0) {
      send({.Kind = protocol::ServerChat,
            .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"Vega", std::to_string(tick)})});
    }
  }
  protocol::CmdResult r{.Cmd = 3, .OK = true};
  send({.Kind = protocol::ServerResult, .Result = std::make_shared<protocol::CmdResult>(r)});
  loadout::State st;
  st.Money = 777;
  send({.Kind = protocol::ServerState, .State = std::make_shared<loadout::State>(st)});
  settle(40 + 4 + 2);  // all of it in the inbox, none of it read
  pollUntil([&] { return c->Money() == 777; });
  ClientPeek::settle(*c);  // those dropped are read for their events on the decoder's thread
  c->Poll();

  EXPECT_EQ(c->World().Tick, 40u);
  EXPECT_EQ(c->Snapshots(), transport::kMaxUnreadDroppable);
  std::string events, every;
  for (const sim::Event& e : c->DrainEvents()) events += std::to_string(e.Level) + " ";
  for (int tick = 1; tick <= 40; tick++) every += std::to_string(tick) + " ";
  EXPECT_EQ(events, every);
  std::string chat;
  for (const protocol::ChatLine& l : c->DrainChat()) chat += l.Text + " ";
  EXPECT_EQ(chat, "10 20 30 40 ");
  EXPECT_EQ(c->DrainResults().size(), 1u);
  EXPECT_EQ(c->Lost(), "");
}

// The thread that tests here run on, and how many merges ran on any other: the reader thread
// reads every connection of the process (a host's guests beside its own client), so a merge or a
// decode there holds them all up. The client's connection is given this in place of the merge
// the client asks for.
std::atomic<std::thread::id> testThread;
std::atomic<int> mergesOffTestThread{0};
bool countedMerge(std::span<const std::vector<uint8_t>> dropped, std::vector<uint8_t>& next) {
  if (std::this_thread::get_id() != testThread.load()) mergesOffTestThread++;
  return protocol::MergeSnapshotEvents(dropped, next);
}

// A burst far longer than the inbox keeps, written at once while the game reads nothing: the
// snapshots it drops wait undecoded, the reader stops once they pass the carried bound, and the
// game takes them with the ones they are owed to and reads their events on the decoder's thread.
// Here only the first few carry events.
TEST_F(TcpServer, ABurstPastTheInboxKeepsEveryEventOfWhatItDropsEachOnce) {
  join();
  constexpr int kSnaps = 160, kWithEvents = 10, kEvents = 500;
  constexpr int64_t kTickMark = 10000;  // an event's level: its tick's mark plus its place
  Bytes burst;
  size_t largest = 0;
  for (int tick = 1; tick <= kSnaps; tick++) {
    snapshot::World w;
    w.Tick = static_cast<uint64_t>(tick);
    // Ships all over the place, so that the snapshots take room on the wire.
    for (uint64_t id = 1; id <= 300; id++) {
      w.Ships.push_back(FakeServer::ship(id, {static_cast<double>(id) * 3.7 + tick * 1.3, tick * 0.77 + id}));
    }
    for (int i = 0; tick <= kWithEvents && i < kEvents; i++) {
      w.Events.push_back(sim::Event{.Pos = {static_cast<double>(i), 1}, .Level = tick * kTickMark + i});
    }
    const Bytes f =
        wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
    largest = std::max(largest, f.size());
    burst.insert(burst.end(), f.begin(), f.end());
  }
  // Each short enough for the inbox to drop, and together past what it carries.
  ASSERT_LT(largest, client::kBigSnapshot);
  ASSERT_GT(burst.size(), 2 * transport::kMaxCarriedUnreadBytes);
  std::thread writer([&] { write(burst); });  // held back once the reader stops
  std::vector<sim::Event> got;
  // The first kWithEvents and eight more have come: every one of those is dropped.
  awaitSorted(1 + kWithEvents + static_cast<int>(transport::kMaxUnreadDroppable) + 1);
  pollUntil([&] {
    for (const sim::Event& e : c->DrainEvents()) got.push_back(e);
    return c->World().Tick == kSnaps && !got.empty() && got.back().Level == kWithEvents * kTickMark + kEvents - 1;
  });
  writer.join();
  EXPECT_EQ(c->World().Tick, static_cast<uint64_t>(kSnaps));
  EXPECT_LT(c->Snapshots(), static_cast<uint64_t>(kSnaps));  // the inbox dropped some
  // What one batch of the decoder reads for events alone is cut to what a merged snapshot keeps:
  // the newest of them come, each once and in order, and the last always.
  ASSERT_GE(got.size(), protocol::kMaxMergedEvents);
  ASSERT_LE(got.size(), static_cast<size_t>(kWithEvents * kEvents));
  EXPECT_EQ(got.back().Level, kWithEvents * kTickMark + kEvents - 1);
  for (size_t i = 1; i < got.size(); i++) {
    const int64_t a = got[i - 1].Level, b = got[i].Level;
    ASSERT_LT(a, b);
  }
  EXPECT_EQ(c->Lost(), "");
}

// Every way a snapshot can take to the game, with a kill in each: dropped unread in the inbox
// and handed over with the next one, however large both are, past the carried bound, or with
// more events than one snapshot keeps (the kill the oldest of them); decoded late while newer
// ones overtake it, their events waiting on the game's thread for its; demoted in the decoder's
// queue while it is held up; and held in the connection while the decoder has all it may hold.
// Every kill comes once and in order, and no merge runs on the connection's reader thread.
TEST_F(TcpServer, EveryKillComesOnceInOrderWhicheverWayItsSnapshotGoes) {
  struct Snap {
    int filler = 0;   // empty events after its kill
    int bullets = 0;  // projectiles that do not compress
  };
  const Snap small{};
  const Snap mid{.filler = 0, .bullets = 1090};  // 42 KB on the wire, short enough to drop
  const Snap big{.filler = 0, .bullets = 3000};  // long enough for the decoder
  const Snap busy{.filler = 3000, .bullets = 0};
  const Snap flood{.filler = static_cast<int>(protocol::kMaxMergedEvents) + 500, .bullets = 0};
  struct Case {
    const char* name;
    std::vector<Snap> snaps;
    bool together;  // written at once before any poll, or each taken in before the next
    bool hold;      // the decoder holds the first thing it is given until all are in
  } cases[] = {
      {"dropped in the inbox, past the carried bound", std::vector<Snap>(30, mid), true, false},
      {"dropped in the inbox, big", std::vector<Snap>(12, big), true, false},
      {"dropped in the inbox, more events than one keeps", std::vector<Snap>(12, flood), true, false},
      {"demoted in the decoder's queue", std::vector<Snap>(7, big), false, true},
      {"overtaken, waiting past the queue's bound",
       {big, busy, busy, busy, big, busy, busy, busy, busy, busy, busy, busy, busy},
       false,
       true},
      {"held in the connection while the decoder is full", std::vector<Snap>(400, small), true, true},
  };
  testThread = std::this_thread::get_id();
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    TearDown();
    mergesOffTestThread = 0;
    mergeForNext = &countedMerge;
    SetUp();  // again, with the merge counted
    join();
    if (k.hold) ClientPeek::holdDecoder(*c);
    std::vector<std::string> kills, want;
    size_t events = 0;
    auto drain = [&] {
      for (const sim::Event& e : c->DrainEvents()) {
        events++;
        if (e.Type == sim::EventKill) kills.push_back(e.Killer);
      }
    };
    int messages = 1;  // the join acknowledgement
    size_t sent = 0;   // events
    Bytes all;
    for (size_t i = 0; i < k.snaps.size(); i++) {
      const int tick = static_cast<int>(i) + 1;
      snapshot::World w;
      w.Tick = static_cast<uint64_t>(tick);
      w.Ships = {FakeServer::ship(1, {50, 50})};
      w.Events.push_back({.Type = sim::EventKill, .Killer = "K" + std::to_string(tick), .Victim = "V"});
      w.Events.resize(1 + static_cast<size_t>(k.snaps[i].filler));
      sent += w.Events.size();
      uint64_t r = static_cast<uint64_t>(tick);
      auto next = [&r] {
        r = r * 6364136223846793005u + 1442695040888963407u;
        return static_cast<double>(r >> 11) / 9007199254740992.0;
      };
      for (int b = 0; b < k.snaps[i].bullets; b++) {
        snapshot::Bullet p;
        p.ID = static_cast<uint64_t>(b) + 1;
        p.Pos = {next() * 4000, next() * 4000};
        p.Vel = {next() * 600 - 300, next() * 600 - 300};
        w.Bullets.push_back(p);
      }
      const Bytes f = wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
      if (i == 0) {
        const size_t stream = StreamLength(std::span(f).subspan(4), kBigSnapshot);
        ASSERT_EQ(stream >= kBigSnapshot, k.snaps[i].bullets == big.bullets);
        if (k.snaps[i].bullets == mid.bullets) {
          ASSERT_GT(f.size(), size_t{32} << 10);
        }
      }
      want.push_back("K" + std::to_string(tick));
      if (k.together) {
        all.insert(all.end(), f.begin(), f.end());
        continue;
      }
      write(f);
      awaitSorted(++messages);
      c->Poll();
      drain();
      if (i == 0 && k.hold) {
        ASSERT_TRUE(ClientPeek::decoderStarted(*c));
      }
    }
    std::thread writer;
    if (k.together) {
      writer = std::thread([&] { write(all); });  // held back while the reader waits
      awaitSorted(messages + static_cast<int>(transport::kMaxUnreadDroppable) + 1);  // one dropped at least
    }
    if (k.hold && k.together) {
      // Every snapshot dropped goes to the held decoder, until it holds what it may: then the
      // client takes no more, and the world shown stands still.
      const auto start = std::chrono::steady_clock::now();
      while (!ClientPeek::decoderFull(*c) && std::chrono::steady_clock::now() - start < seconds(10)) {
        std::this_thread::sleep_for(milliseconds(1));
        c->Poll();
      }
      ASSERT_TRUE(ClientPeek::decoderFull(*c));
      const uint64_t shown = c->World().Tick;
      for (int i = 0; i < 20; i++) c->Poll();
      EXPECT_EQ(c->World().Tick, shown);
      EXPECT_LT(shown, k.snaps.size());
    }
    if (k.hold) ClientPeek::releaseDecoder(*c);
    const auto start = std::chrono::steady_clock::now();
    while ((c->World().Tick != k.snaps.size() || kills.size() < want.size()) &&
           std::chrono::steady_clock::now() - start < seconds(30)) {
      std::this_thread::sleep_for(milliseconds(1));
      c->Poll();
      drain();
    }
    if (writer.joinable()) writer.join();
    EXPECT_EQ(kills, want);
    EXPECT_EQ(c->World().Tick, k.snaps.size());
    if (k.snaps[0].filler == flood.filler) {
      EXPECT_LT(events, sent);  // the oldest of the rest were cut
    }
    EXPECT_EQ(mergesOffTestThread, 0);
  }
}

// Also behind more snapshots than one poll applies.
TEST_F(TcpServer, ARefusalSentBeforeTheCloseIsRead) {
  for (const uint64_t snaps : {0u, 10u}) {
    SCOPED_TRACE(snaps);
    TearDown();
    SetUp();
    for (uint64_t tick = 1; tick <= snaps; tick++) {
      snapshot::World w;
      w.Tick = tick;
      write(wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}));
    }
    write(wireFrame({.Kind = protocol::ServerReject,
                     .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"server full"})}));
    hangUp();
    pollUntil([&] { return !c->Lost().empty(); });
    EXPECT_EQ(c->Rejected(), "server full");
    EXPECT_EQ(c->Lost(), "peer closed the connection");
    EXPECT_EQ(c->World().Tick, snaps);
    EXPECT_FALSE(c->Ready());
  }
}

// A host that lets a joined client go (a link too slow to keep up) says why before it closes:
// the client is lost for that reason, not for the close.
TEST_F(TcpServer, AJoinedClientLetGoIsLostForTheReasonItWasTold) {
  join();
  write(wireFrame({.Kind = protocol::ServerReject,
                   .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"connection too slow"})}));
  hangUp();
  pollUntil([&] { return !c->Lost().empty(); });
  EXPECT_EQ(c->Lost(), "connection too slow");
}

// A join answer that is a count bomb on the wire (some 2 KB compressed): refused at the first poll
// after it arrived, with the reader's reason, while the connection stays open.
TEST_F(TcpServer, ACountBombForAJoinAnswerIsRefusedAtTheFirstPoll) {
  for (const bool log : {true, false}) {
    SCOPED_TRACE(log ? "pilot log" : "pilot ships");
    TearDown();
    SetUp();
    const Bytes bomb = bombs::ack(log);
    write(frame(bomb));
    awaitSorted(1);
    c->Poll();
    auto m = protocol::DecodeServer(bomb);
    ASSERT_FALSE(m.ok());
    EXPECT_EQ(c->Refused(), "client: join answer refused: " + m.error().Text());
    EXPECT_FALSE(c->Ready());
    EXPECT_EQ(c->Lost(), "");
  }
}

// A server that answers the dial and closes before the join request goes out: the join fails
// with why the connection closed, not only with the send's "connection closed".
TEST(TcpJoin, AServerClosedBeforeTheJoinIsNamedByItsReason) {
  std::string addr;
  const int listenFd = transport::testing::RawListen(addr);
  auto conn = transport::Dial(addr);
  ASSERT_TRUE(conn.ok());
  close(accept(listenFd, nullptr, nullptr));
  const auto start = std::chrono::steady_clock::now();
  while (!(*conn)->IsClosed() && std::chrono::steady_clock::now() - start < seconds(10)) {
    std::this_thread::sleep_for(milliseconds(1));
  }
  ASSERT_TRUE((*conn)->IsClosed());
  auto made = New(std::move(*conn), "You");
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().Text(), "join: transport: connection closed (peer closed the connection)");
  close(listenFd);
}

// A server over the network behind a pipe, whose client takes the join answer as slowly as the
// test says: the time a poll spends reading it (the largest map on a slow machine) is the test
// clock's jump as it is taken. What the server sends meanwhile arrives after that poll's drain.
struct SlowJoinRead : FakeServer {
  struct remotePipe final : transport::Conn {
    std::unique_ptr<transport::Conn> inner;
    std::function<void()> onJoin;  // runs as the join answer is taken
    bool holdOnce = false;
    explicit remotePipe(std::unique_ptr<transport::Conn> c) : inner(std::move(c)) {}
    void Close() override { inner->Close(); }
    bool IsClosed() override { return inner->IsClosed(); }
    base::Status SendReliable(std::span<const uint8_t> m) override { return inner->SendReliable(m); }
    base::Status SendUnreliable(std::span<const uint8_t> m) override { return inner->SendUnreliable(m); }
    std::optional<std::vector<uint8_t>> TryRecv() override {
      if (std::exchange(holdOnce, false)) return std::nullopt;
      auto m = inner->TryRecv();
      base::Result<protocol::ServerKind> k = m ? protocol::PeekServerKind(*m) : base::Error("none");
      if (k.ok() && *k == protocol::ServerJoinAck && onJoin) {
        onJoin();
        holdOnce = true;
      }
      return m;
    }
  };
  remotePipe* pipe = nullptr;

  void SetUp() override {
    auto [a, b] = transport::NewPipe();
    server = std::move(b);
    auto conn = std::make_shared<remotePipe>(std::move(a));
    pipe = conn.get();
    auto made = New(std::move(conn), "You");
    ASSERT_TRUE(made.ok());
    c = std::move(*made);
    c->SetClock([this] { return now; });
  }
  void snapshotOf(uint64_t tick) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {ship(1, {50, 50})};
    snapshot(w);
  }
  void chat() {
    send({.Kind = protocol::ServerChat, .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"Vega", "hi"})});
  }
};

// The no-view clock starts once the join answer has been read and applied, and the silence is
// judged as of when the poll began: a read of 6 or 11 s is the client's own work, not the server's
// delay. A server that shows nothing after it is still lost 5 s after the arena could be shown.
TEST_F(SlowJoinRead, ALongReadOfTheJoinAnswerIsNotTheServersDelay) {
  const std::string noView = "the server sent no view of the arena for 5 s";
  const struct {
    const char* name;
    Duration read;
    char meanwhile;      // what the server sends while the client reads, and every 100 ms after: S, C
    Duration lostAfter;  // after the read; zero: never within 20 s
    std::string why;
  } rows[] = {
      {"6 s read, snapshots", seconds(6), 'S', Duration::zero(), ""},
      {"11 s read, snapshots", seconds(11), 'S', Duration::zero(), ""},
      {"6 s read, only chat", seconds(6), 'C', seconds(5), noView},
      {"11 s read, only chat", seconds(11), 'C', seconds(5), noView},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TearDown();
    SetUp();
    uint64_t tick = 0;
    auto sendOne = [&] { row.meanwhile == 'S' ? snapshotOf(++tick) : chat(); };
    pipe->onJoin = [&] {
      now += row.read;
      sendOne();
    };
    join();
    ASSERT_TRUE(c->Ready());
    EXPECT_EQ(c->Lost(), "");
    const Duration read = now;
    std::optional<Duration> lostAt;
    while (now - read < seconds(20) && !lostAt) {
      now += milliseconds(100);
      sendOne();
      c->Poll();
      if (!c->Lost().empty()) lostAt = now - read;
    }
    if (row.lostAfter == Duration::zero()) {
      EXPECT_FALSE(lostAt) << c->Lost();
      continue;
    }
    ASSERT_TRUE(lostAt);
    EXPECT_EQ(*lostAt, row.lostAfter);
    EXPECT_EQ(c->Lost(), row.why);
  }
}

// Single player pauses its arena while the menu is open, and a host's own game shares its pauses:
// in-process play never ends for silence, nor for going on without snapshots.
TEST_F(FakeServer, InProcessPlayIsNeverLostToSilence) {
  join();
  now = std::chrono::minutes(5);
  c->Poll();
  EXPECT_EQ(c->Lost(), "");
  send({.Kind = protocol::ServerChat,
        .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{.From = "Ace", .Text = "gg"})});
  now = std::chrono::minutes(10);
  c->Poll();
  EXPECT_EQ(c->Lost(), "");
  server->Close();
  c->Poll();
  EXPECT_EQ(c->Lost(), "peer closed the connection");
}

TEST_F(FakeServer, OnlyRefusedSnapshotsForThreeSecondsMeanABrokenServer) {
  join();
  snapshot::World good;
  good.Ships = {ship(1, {50, 50})};
  snapshot::World bad = good;
  bad.Ships[0].Pos.X = std::numeric_limits<double>::quiet_NaN();
  auto at = [&](Duration t, const snapshot::World& w) {
    now = t;
    snapshot(w);
    c->Poll();
  };
  at(milliseconds(0), good);
  at(milliseconds(100), bad);
  at(milliseconds(3000), bad);
  EXPECT_EQ(c->Lost(), "");
  at(milliseconds(3050), good);  // one good snapshot starts the count anew
  at(milliseconds(3100), bad);
  at(milliseconds(6099), bad);
  EXPECT_EQ(c->Lost(), "");
  EXPECT_EQ(c->RefusedSnapshots(), 4u);
  now = milliseconds(6100);
  c->Poll();
  EXPECT_EQ(c->Lost(),
            "every snapshot for 3 s was refused (client: message holds a number that is not finite)");
}

}  // namespace
}  // namespace client
