// The command-line join against a scripted server on loopback: the real executable, a raw socket
// on the other side that answers the join, feeds snapshots while the game reads its inputs, and
// then fails the way the case says.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

#include "app/shell.h"
#include "app/testing_util.h"
#include "app/tokens.h"
#include "base/testing.h"
#include "client/bombs_test.h"
#include "client/testing_test.h"
#include "protocol/messages_wire.h"
#include "server/join_refusal.h"
#include "transport/pipe.h"
#include "transport/tcp.h"

namespace app {
namespace {

using Bytes = std::vector<uint8_t>;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

protocol::JoinAck goodAck() { return client::FakeServer::ack(); }

Bytes ackFrame(const protocol::JoinAck& a) {
  return client::wireFrame({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(a)});
}

Bytes snapshotFrame(uint64_t tick) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {client::FakeServer::ship(1, {1000, 1000})};
  return client::wireFrame({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
}

// One server connection on a raw socket. Every wait is bounded.
struct scriptedServer {
  int listenFd = -1, fd = -1;
  int port = 0;
  Bytes inbound;  // client bytes not yet split into frames
  int framesIn = 0;
  Bytes firstFrame;  // the client's first message, its join

  scriptedServer() {
    listenFd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (bind(listenFd, reinterpret_cast<sockaddr*>(&a), n) != 0 || listen(listenFd, 1) != 0) return;
    getsockname(listenFd, reinterpret_cast<sockaddr*>(&a), &n);
    port = ntohs(a.sin_port);
  }
  ~scriptedServer() {
    if (fd >= 0) close(fd);
    close(listenFd);
  }
  std::string addr() const { return "127.0.0.1:" + std::to_string(port); }

  bool accept(milliseconds limit) {
    pollfd p{listenFd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return false;
    fd = ::accept(listenFd, nullptr, nullptr);
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd >= 0;
  }
  bool write(const Bytes& b) {
    size_t off = 0;
    while (off < b.size()) {
      ssize_t k = send(fd, b.data() + off, b.size() - off, MSG_NOSIGNAL);
      if (k <= 0) return false;
      off += static_cast<size_t>(k);
    }
    return true;
  }
  // Takes in what the client sent within the wait and counts its whole frames; false once the
  // client is gone.
  bool read(milliseconds wait) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(wait.count())) != 1) return true;
    uint8_t buf[65536];
    ssize_t k = recv(fd, buf, sizeof buf, 0);
    if (k <= 0) return false;
    inbound.insert(inbound.end(), buf, buf + k);
    while (inbound.size() >= 4) {
      const size_t n = (size_t{inbound[0]} << 24) | (size_t{inbound[1]} << 16) |
                       (size_t{inbound[2]} << 8) | inbound[3];
      if (inbound.size() < 4 + n) break;
      if (framesIn == 0) firstFrame.assign(inbound.begin() + 4, inbound.begin() + static_cast<std::ptrdiff_t>(4 + n));
      inbound.erase(inbound.begin(), inbound.begin() + static_cast<std::ptrdiff_t>(4 + n));
      framesIn++;
    }
    return true;
  }
  // Waits (up to 5 s) for the client's first frame, the join request.
  void awaitJoin() {
    for (int i = 0; i < 250 && framesIn == 0; i++) read(milliseconds(20));
  }
  // Answers the join with a refusal for reason and hangs up.
  void refuse(std::string_view reason) {
    awaitJoin();
    write(client::wireFrame({.Kind = protocol::ServerReject,
                             .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{std::string(reason)})}));
    hangUp();
  }
  // Ends the server's side with a FIN first, then reads until the client hangs up too (up to 5 s),
  // so the client meets a plain close and never a reset for inputs that arrived unread.
  void hangUp() {
    ::shutdown(fd, SHUT_WR);
    uint8_t sink[65536];
    for (int i = 0; i < 250; i++) {
      pollfd p{fd, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && recv(fd, sink, sizeof sink, 0) <= 0) break;
    }
    close(fd);
    fd = -1;
  }
};

struct remoteCase {
  const char* name;
  std::vector<std::string> flags;  // besides -connect
  std::function<void(scriptedServer&)> fail;
  bool playsFirst = true;  // the join is answered and the game runs before the failure
  std::string text;        // expected after "<ADDR>" in the log line
};

struct remoteRun {
  apptest::RunResult r;
  double noticedMs = -1;  // from the failure to the exit
  std::string addr;
};

remoteRun runAgainst(const remoteCase& k) {
  scriptedServer srv;
  remoteRun out;
  out.addr = srv.addr();
  std::atomic<bool> done{false};
  Clock::time_point failedAt{};
  std::thread th([&] {
    if (!srv.accept(milliseconds(20000))) return;
    if (k.playsFirst) {
      srv.write(ackFrame(goodAck()));
      // Inputs show that the play screen updates: by then the window is open.
      uint64_t tick = 0;
      const auto until = Clock::now() + std::chrono::seconds(20);
      while (srv.framesIn < 1 + 30 && Clock::now() < until && !done) {
        if (!srv.write(snapshotFrame(++tick)) || !srv.read(milliseconds(16))) break;
      }
    }
    failedAt = Clock::now();
    k.fail(srv);
    while (!done && srv.fd >= 0 && srv.read(milliseconds(20))) {
    }
  });
  apptest::TempDir d;
  std::vector<std::string> args = {"-connect", srv.addr()};
  args.insert(args.end(), k.flags.begin(), k.flags.end());
  out.r = apptest::runVexal(args, d.path,
                            {"XDG_CONFIG_HOME=" + d.path, "SDL_AUDIODRIVER=dummy",
                             "ASAN_OPTIONS=detect_leaks=0:abort_on_error=1"});
  const auto exited = Clock::now();
  done = true;
  th.join();
  if (failedAt != Clock::time_point{}) {
    out.noticedMs = std::chrono::duration<double, std::milli>(exited - failedAt).count();
  }
  return out;
}

TEST(RemoteJoin, ARefusedJoinSaysWhyAtOnce) {
  auto ack = [](void (*edit)(protocol::JoinAck&)) {
    protocol::JoinAck a = goodAck();
    edit(a);
    return ackFrame(a);
  };
  const remoteCase cases[] = {
      {"server reject", {},
       [](scriptedServer& s) {
         s.awaitJoin();
         s.write(client::wireFrame({.Kind = protocol::ServerReject,
                          .Reject = std::make_shared<protocol::RejectMsg>(protocol::RejectMsg{"server full"})}));
         s.hangUp();
       },
       false, ": server refused: server full\n"},
      {"map size not finite", {},
       [&](scriptedServer& s) {
         s.write(ack([](protocol::JoinAck& a) { a.Map.Width = std::numeric_limits<double>::quiet_NaN(); }));
       },
       false, ": client: message holds a number that is not finite\n"},
      {"map size absurd", {},
       [&](scriptedServer& s) { s.write(ack([](protocol::JoinAck& a) { a.Map.Height = 1e12; })); }, false,
       ": client: map information: arena size 4096x1e+12 out of range\n"},
      {"join answer a count bomb", {},
       [](scriptedServer& s) { s.write(client::frame(client::bombs::ack(true))); }, false,
       ": client: join answer refused: "},
      {"closed unanswered", {},
       [](scriptedServer& s) {
         s.awaitJoin();
         s.hangUp();
       },
       false, ": peer closed the connection\n"},
      {"the pilot flies in another game window", {},
       [](scriptedServer& s) { s.refuse(server::kPilotFlyingReason); }, false,
       ": your pilot is flying in another game window on this host: close that game, then connect again\n"},
  };
  for (const remoteCase& k : cases) {
    SCOPED_TRACE(k.name);
    remoteRun run = runAgainst(k);
    EXPECT_EQ(run.r.status, 1);
    EXPECT_NE(run.r.err.find(" join " + run.addr + k.text), std::string::npos) << run.r.err;
    // The reason itself shows the refusal was seen: a join left waiting would end in
    // "timed out joining". How soon is a figure, not a check, on a loaded machine.
    EXPECT_EQ(run.r.err.find("timed out"), std::string::npos) << run.r.err;
    std::printf("%s: exit %d %.0f ms after the failure\n", k.name, run.r.status, run.noticedMs);
  }
}

// A host that flies the pilot in a game gone silent lets it go by itself: the command-line join
// says so in the launcher's words and asks again by itself, joining or ending on the next answer
// (here the other game is heard from again, and the words say to close it).
TEST(RemoteJoin, APilotFlyingInASilentGameIsAskedForAgainAsTheLauncherDoes) {
  int joins = 0;
  const remoteCase k{"silent, then heard from", {},
                     [&](scriptedServer& s) {
                       s.refuse(server::kPilotSilentReason);
                       joins++;
                       if (!s.accept(milliseconds(10000))) return;
                       s.framesIn = 0;
                       s.inbound.clear();
                       s.refuse(server::kPilotFlyingReason);
                       joins++;
                     },
                     false, ""};
  remoteRun run = runAgainst(k);
  EXPECT_EQ(joins, 2);
  EXPECT_EQ(run.r.status, 1);
  EXPECT_NE(run.r.err.find("Your pilot is still flying on " + run.addr + " ..."), std::string::npos) << run.r.err;
  EXPECT_NE(run.r.err.find("A game that froze or lost its link is let go within 20 seconds. Trying again for 30 s."),
            std::string::npos)
      << run.r.err;
  EXPECT_NE(run.r.err.find(" join " + run.addr + ": your pilot is flying in another game window on this host"),
            std::string::npos)
      << run.r.err;
  EXPECT_EQ(run.r.err.find("server refused"), std::string::npos) << run.r.err;
}

// The host still saves the pilot's last game, which has just closed (killed, say): the
// command-line join says so, never to close a game, and asks again by itself; here the next
// answer is another refusal, which ends it.
TEST(RemoteJoin, APilotWhoseLastGameIsStillBeingSavedIsAskedForAgain) {
  int joins = 0;
  const remoteCase k{"still being saved, then full", {},
                     [&](scriptedServer& s) {
                       s.refuse(server::kPilotClosingReason);
                       joins++;
                       if (!s.accept(milliseconds(10000))) return;
                       s.framesIn = 0;
                       s.inbound.clear();
                       s.refuse("server full");
                       joins++;
                     },
                     false, ""};
  remoteRun run = runAgainst(k);
  EXPECT_EQ(joins, 2);
  EXPECT_EQ(run.r.status, 1);
  EXPECT_NE(run.r.err.find("The host is still saving your last game: trying again ..."), std::string::npos) << run.r.err;
  EXPECT_NE(run.r.err.find(" join " + run.addr + ": server refused: server full"), std::string::npos) << run.r.err;
  EXPECT_EQ(run.r.err.find("close that game"), std::string::npos) << run.r.err;
  EXPECT_EQ(run.r.err.find("close your other game"), std::string::npos) << run.r.err;
}

// The arena keeps 16 characters of a callsign and takes client messages of 16 KiB at most: a
// longer -name is cut before it is sent, the way the arena would cut it.
TEST(RemoteJoin, ALongNameIsCutBeforeTheJoin) {
  const struct {
    std::string name, sent;
  } names[] = {
      {std::string(20000, 'N'), std::string(16, 'N')},
      {"  \x01" "Ace  of\tspades and more", "Ace  ofspades"},
  };
  for (const auto& n : names) {
    std::string sent = "(no join)";
    const remoteCase k{"long name", {"-name", n.name},
                       [&sent](scriptedServer& s) {
                         s.awaitJoin();
                         auto m = protocol::DecodeClient(s.firstFrame);
                         if (m.ok() && m->Join) sent = m->Join->Name;
                         s.write(client::wireFrame({.Kind = protocol::ServerReject,
                                                    .Reject = std::make_shared<protocol::RejectMsg>(
                                                        protocol::RejectMsg{"server full"})}));
                         s.hangUp();
                       },
                       false, ": server refused: server full\n"};
    remoteRun run = runAgainst(k);
    EXPECT_EQ(run.r.status, 1);
    EXPECT_NE(run.r.err.find(" join " + run.addr + k.text), std::string::npos) << run.r.err;
    EXPECT_EQ(sent, n.sent);
  }
}

// A server that answers the join and closes at once: the command line's join reports the loss
// itself, in the form of a loss during play, so no window opens for a game that is over. The
// answer's token is still stored.
TEST(RemoteJoin, AServerGoneRightAfterItsAnswerIsReportedBeforeAnyWindow) {
  apptest::ConfigHome home;
  auto [clientEnd, serverEnd] = transport::NewPipe();
  auto c = client::NewWithToken(std::move(clientEnd), "You", "");
  ASSERT_TRUE(c.ok());
  protocol::JoinAck a = goodAck();
  a.Token = "0123456789abcdef0123456789abcdef";
  auto ack = protocol::EncodeServerFor({.Kind = protocol::ServerJoinAck, .JoinAck = std::make_shared<protocol::JoinAck>(a)},
                                       false);
  ASSERT_TRUE(ack.ok());
  ASSERT_TRUE(serverEnd->SendReliable(*ack));
  serverEnd->Close();
  const base::Status s = awaitRemoteJoin(**c, "10.0.0.9:7000");
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().Text().rfind("connection to 10.0.0.9:7000 lost: ", 0), 0u) << s.error().Text();
  EXPECT_EQ(loadTokens()["10.0.0.9:7000"], a.Token);

  // A server that stays: joined, nothing else said.
  auto [clientEnd2, serverEnd2] = transport::NewPipe();
  auto c2 = client::NewWithToken(std::move(clientEnd2), "You", "");
  ASSERT_TRUE(c2.ok());
  ASSERT_TRUE(serverEnd2->SendReliable(*ack));
  EXPECT_TRUE(awaitRemoteJoin(**c2, "10.0.0.9:7000"));
}

TEST(RemoteJoin, ALostServerEndsThePlayWithExit1) {
  VEXAL_NEEDS(std::getenv("DISPLAY") && *std::getenv("DISPLAY"), "needs a display");
  const Bytes half = client::frame(Bytes(40, 7), 100);
  const std::vector<std::string> shot = {"-screenshot", "s.png", "-shotframes", "1000000",
                                         "-winw", "320", "-winh", "200"};
  // A 2 KB frame of two million empty events.
  const Bytes bomb = client::frame(client::bombs::snapshot());
  auto decoded = protocol::DecodeServer(std::span(bomb).subspan(4));
  ASSERT_FALSE(decoded.ok());
  const std::string bombWhy = decoded.error().Text();
  const remoteCase cases[] = {
      // A host that quits closes the connection between two messages: the guest is told that the
      // host ended the game, in words of its own, apart from those of a lost link.
      {"closes", {"-winw", "320", "-winh", "200"}, [](scriptedServer& s) { s.hangUp(); }, true, " ended the game\n"},
      {"closes, screenshot run", shot, [](scriptedServer& s) { s.hangUp(); }, true, " ended the game\n"},
      {"frame of 0 bytes", shot, [](scriptedServer& s) { s.write(client::frame({}, 0)); }, true,
       " lost: frame of 0 bytes (want 1 to 67108864)\n"},
      {"frame over the limit", shot, [](scriptedServer& s) { s.write(client::frame({}, transport::kMaxFrame + 1)); },
       true, " lost: frame of 67108865 bytes (want 1 to 67108864)\n"},
      {"half a frame, then closes", shot,
       [&](scriptedServer& s) {
         s.write(half);
         s.hangUp();
       },
       true, " lost: peer closed the connection inside a frame\n"},
      {"half a frame, then stalls", shot, [&](scriptedServer& s) { s.write(half); }, true,
       " lost: nothing from the server for 10 s\n"},
      {"only refused snapshots", shot,
       [](scriptedServer& s) {
         snapshot::World w;
         w.Ships = {client::FakeServer::ship(1, {std::numeric_limits<double>::infinity(), 1000})};
         const Bytes bad = client::wireFrame(
             {.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)});
         const auto until = Clock::now() + std::chrono::seconds(8);
         while (Clock::now() < until && s.write(bad) && s.read(milliseconds(16))) {
         }
       },
       true, " lost: every snapshot for 3 s was refused (client: message holds a number that is not finite)\n"},
      {"answers the join, then only chat", shot,
       [](scriptedServer& s) {
         s.write(ackFrame(goodAck()));
         const Bytes chat = client::wireFrame({.Kind = protocol::ServerChat,
                                               .Chat = std::make_shared<protocol::ChatLine>(protocol::ChatLine{"Vega", "hi"})});
         const auto until = Clock::now() + std::chrono::seconds(15);
         while (Clock::now() < until && s.write(chat) && s.read(milliseconds(100))) {
         }
       },
       false, " lost: the server sent no view of the arena for 5 s\n"},
      {"only snapshots past a bound", shot,
       [&](scriptedServer& s) {
         const auto until = Clock::now() + std::chrono::seconds(8);
         while (Clock::now() < until && s.write(bomb) && s.read(milliseconds(16))) {
         }
       },
       true, " lost: every snapshot for 3 s was refused (" + bombWhy + ")\n"},
  };
  for (const remoteCase& k : cases) {
    SCOPED_TRACE(k.name);
    remoteRun run = runAgainst(k);
    EXPECT_EQ(run.r.status, 1);
    const std::string said = k.text.starts_with(" lost: ") ? " connection to " : " the host at ";
    EXPECT_NE(run.r.err.find(said + run.addr + k.text), std::string::npos) << run.r.err;
    std::printf("%s: exit %d %.0f ms after the failure\n", k.name, run.r.status, run.noticedMs);
  }
}

}  // namespace
}  // namespace app
