// Shared by this package's tests: a bare map, a quick configuration, connections that play a
// client, and a fake non-local connection that plays a TCP peer.
#pragma once

#include <gtest/gtest.h>

#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "protocol/messages.h"
#include "server/arena.h"
#include "transport/conn.h"
#include "transport/pipe.h"
#include "transport/tcp.h"

namespace server::testing {

// A fresh folder in the temporary folder ($TMPDIR, else /tmp), removed with everything in it at
// the end of the test.
struct TempDir {
  std::string path;
  TempDir() {
    std::string tmpl = std::filesystem::temp_directory_path() / "vexal-server-XXXXXX";
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { std::filesystem::remove_all(path); }
};

// A bare 2000 x 1600 map with the given spawn points.
inline std::shared_ptr<const maps::Map> bareMap(std::vector<sim::Vec2> spawns) {
  auto m = std::make_shared<maps::Map>();
  m->Name = "bare";
  m->WidthPx = 2000;
  m->HeightPx = 1600;
  m->Spawns = std::move(spawns);
  return m;
}

inline Config baseConfig(std::vector<sim::Vec2> spawns = {{100, 100}, {300, 300}}) {
  Config c;
  c.ShipsPath = "/nonexistent/ships.toml";  // falls back to the built-in tunables
  c.GamePath = "/nonexistent/game.toml";
  c.PrebuiltMap = bareMap(std::move(spawns));
  c.Seed = 7;
  c.PlayerShip = "warbird";
  c.BotShips = {"javelin", "spider", "shark"};
  return c;
}

inline std::unique_ptr<Arena> build(const Config& c) {
  auto a = NewArena(c);
  EXPECT_TRUE(a.ok()) << (a.ok() ? "" : a.error().Text());
  return a.ok() ? std::move(*a) : nullptr;
}

// What a fake peer saw and does; shared, so a test can look at it after the arena dropped the
// connection.
struct fakeWire {
  std::atomic<bool> closed{false};  // the arena's closer closes it on a thread of its own
  std::atomic<std::thread::id> closedOn{};
  bool failReliable = false;
  std::chrono::nanoseconds behind{0};  // what SendBehind answers
  std::chrono::nanoseconds shown{0};   // what ShownBehind answers
  std::atomic<bool> taken{false};      // what ReliableTaken answers
  transport::Taken takenIn;            // what TakenIn answers
  std::deque<std::vector<uint8_t>> in;   // what the peer sent
  std::vector<std::vector<uint8_t>> out;  // what the arena sent
};

// Plays a TCP peer without sockets: not local, so the arena treats it as a wire session.
class fakeConn : public transport::Conn {
 public:
  explicit fakeConn(std::shared_ptr<fakeWire> w) : w_(std::move(w)) {}
  void Close() override {
    w_->closedOn = std::this_thread::get_id();
    w_->closed = true;
  }
  bool IsClosed() override { return w_->closed; }
  base::Status SendReliable(std::span<const uint8_t> msg) override {
    if (w_->closed) return base::Error(transport::kClosedText);
    if (w_->failReliable) return base::Error(transport::kFullText);
    w_->out.emplace_back(msg.begin(), msg.end());
    return base::Ok();
  }
  base::Status SendUnreliable(std::span<const uint8_t> msg) override {
    if (w_->closed) return base::Error(transport::kClosedText);
    w_->out.emplace_back(msg.begin(), msg.end());
    return base::Ok();
  }
  std::chrono::nanoseconds SendBehind() override { return w_->behind; }
  std::chrono::nanoseconds ShownBehind() override { return w_->shown; }
  bool ReliableTaken() override { return w_->taken; }
  transport::Taken TakenIn() override { return w_->takenIn; }
  std::optional<std::vector<uint8_t>> TryRecv() override {
    if (w_->in.empty()) return std::nullopt;
    std::vector<uint8_t> m = std::move(w_->in.front());
    w_->in.pop_front();
    return m;
  }

 private:
  std::shared_ptr<fakeWire> w_;
};

// Whether the arena has closed w, once everything it dropped so far has been closed.
inline bool closedBy(Arena& a, fakeWire& w) {
  a.closer.settle();
  return w.closed;
}

inline std::shared_ptr<fakeWire> attachFake(Arena& a) {
  auto w = std::make_shared<fakeWire>();
  a.Attach(std::make_unique<fakeConn>(w));
  return w;
}

inline std::vector<uint8_t> encode(const protocol::ClientMsg& m) {
  auto b = protocol::EncodeClient(m);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> joinMsg(const std::string& name, const std::string& token = "") {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientJoin;
  m.Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{name, token});
  return encode(m);
}

// n fake connections attached in order, each with its join as prefix + its index waiting to be read.
inline std::vector<std::shared_ptr<fakeWire>> attachJoiners(Arena& a, size_t n, const std::string& prefix) {
  std::vector<std::shared_ptr<fakeWire>> ws;
  for (size_t i = 0; i < n; i++) {
    ws.push_back(attachFake(a));
    ws.back()->in.push_back(joinMsg(prefix + std::to_string(i)));
  }
  return ws;
}

inline std::vector<uint8_t> inputMsg(uint32_t seq, sim::Input in) {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientInput;
  m.Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{seq, in});
  return encode(m);
}

inline std::vector<uint8_t> cmdMsg(protocol::Command c) {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientCmd;
  m.Cmd = std::make_shared<protocol::Command>(std::move(c));
  return encode(m);
}

inline std::vector<protocol::ServerMsg> decodeAll(std::vector<std::vector<uint8_t>>& raw) {
  std::vector<protocol::ServerMsg> out;
  for (auto& b : raw) {
    auto m = protocol::DecodeServer(b);
    EXPECT_TRUE(m.ok()) << (m.ok() ? "" : m.error().Text());
    if (m.ok()) out.push_back(std::move(*m));
  }
  raw.clear();
  return out;
}

// The client end of an in-process pipe attached to an arena.
struct pipeClient {
  std::unique_ptr<transport::Conn> conn;

  explicit pipeClient(Arena& a) {
    auto [c, s] = transport::NewPipe();
    a.Attach(std::move(s));
    conn = std::move(c);
  }
  void send(const std::vector<uint8_t>& b) { ASSERT_TRUE(conn->SendReliable(b).ok()); }
  std::vector<protocol::ServerMsg> recv() {
    std::vector<std::vector<uint8_t>> raw;
    while (auto m = conn->TryRecv()) raw.push_back(std::move(*m));
    return decodeAll(raw);
  }
};

// A TCP listener on a free loopback port whose accept task attaches every connection to the
// arena, as a LAN host's does; it stops with the fixture.
struct tcpHost {
  std::unique_ptr<transport::Listener> ln;
  std::thread acceptor;

  explicit tcpHost(Arena& a) {
    auto l = transport::Listen("127.0.0.1:0", kClientFrames);
    EXPECT_TRUE(l.ok()) << (l.ok() ? "" : l.error().Text());
    if (!l.ok()) return;
    ln = std::move(*l);
    acceptor = std::thread([this, &a] {
      while (true) {
        auto c = ln->Accept();
        if (!c.ok()) return;
        a.Attach(std::move(*c));
      }
    });
  }
  ~tcpHost() { stop(); }
  void stop() {
    if (ln) ln->Close();
    if (acceptor.joinable()) acceptor.join();
  }
  std::string addr() const { return ln ? ln->Addr() : ""; }
};

// An arena whose host's own session has joined over its pipe, with a player limit (0: none).
struct hostedArena {
  std::unique_ptr<Arena> a;
  std::unique_ptr<pipeClient> host;

  explicit hostedArena(int64_t maxPlayers = 0) {
    Config cfg = baseConfig();
    cfg.MaxPlayers = maxPlayers;
    a = build(cfg);
    if (!a) return;
    host = std::make_unique<pipeClient>(*a);
    host->send(joinMsg("host"));
    a->Tick(0);
  }
};

// msg in a TCP frame: its 4-byte big-endian length first.
inline std::vector<uint8_t> framed(const std::vector<uint8_t>& msg) {
  const uint32_t n = static_cast<uint32_t>(msg.size());
  std::vector<uint8_t> b(4 + msg.size());
  for (int i = 0; i < 4; i++) b[static_cast<size_t>(i)] = static_cast<uint8_t>(n >> (24 - 8 * i));
  std::copy(msg.begin(), msg.end(), b.begin() + 4);
  return b;
}

// Whether the host has closed the raw client fd by until, what it sent read away; no tick runs
// meanwhile.
inline bool closedByHost(int fd, std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() +
                                                                             std::chrono::seconds(10)) {
  uint8_t buf[4096];
  while (std::chrono::steady_clock::now() < until) {
    pollfd pf{fd, POLLIN, 0};
    if (poll(&pf, 1, 100) != 1) continue;
    const ssize_t k = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
    if (k == 0 || (k < 0 && errno != EAGAIN && errno != EINTR)) return true;
  }
  return false;
}

// One client: what it read until its first whole frame or the end of the stream.
struct reply {
  int fd = -1;
  std::vector<uint8_t> got;
  bool over = false;    // a whole frame came, or the stream ended
  bool framed = false;  // the first thing that came was a whole frame

  void poll() {
    uint8_t buf[4096];
    for (;;) {
      const ssize_t k = recv(fd, buf, sizeof buf, MSG_DONTWAIT);
      if (k == 0) {
        over = true;
        return;
      }
      if (k < 0) return;  // nothing more for now (or reset: the end comes next)
      got.insert(got.end(), buf, buf + k);
      if (got.size() >= 4) {
        const size_t n = (size_t{got[0]} << 24) | (size_t{got[1]} << 16) | (size_t{got[2]} << 8) | got[3];
        if (got.size() >= 4 + n) {
          framed = over = true;
          return;
        }
      }
    }
  }
  // The first message, once a whole frame came.
  std::optional<protocol::ServerMsg> first() const {
    if (!framed) return std::nullopt;
    auto m = protocol::DecodeServer(std::vector<uint8_t>(got.begin() + 4, got.end()));
    EXPECT_TRUE(m.ok());
    if (!m.ok()) return std::nullopt;
    return std::move(*m);
  }
};

inline std::vector<uint8_t> kinds(const std::vector<protocol::ServerMsg>& ms) {
  std::vector<uint8_t> k;
  for (const auto& m : ms) k.push_back(m.Kind);
  return k;
}

}  // namespace server::testing
