// A LAN host's accounts through the arena: tokens at join, the file, restoring and wiping pilots.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "base/files.h"
#include "server/join_refusal.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// A host arena whose own client has joined over the pipe.
struct Host {
  std::unique_ptr<Arena> a;
  std::unique_ptr<pipeClient> own;
  explicit Host(const std::string& accounts) {
    Config c = baseConfig();
    c.AccountsPath = accounts;
    a = build(c);
    own = std::make_unique<pipeClient>(*a);
    own->send(joinMsg("host"));
    a->Tick(0);
    own->recv();
  }
  // A remote client joins with the token; its acknowledgement.
  std::pair<std::shared_ptr<fakeWire>, protocol::JoinAck> join(const std::string& token) {
    auto w = attachFake(*a);
    w->in.push_back(joinMsg("Ann", token));
    a->Tick(0);
    for (auto& m : decodeAll(w->out)) {
      if (m.Kind == protocol::ServerJoinAck) return {w, *m.JoinAck};
    }
    ADD_FAILURE() << "no join acknowledgement";
    return {w, {}};
  }
  sim::Ship& ship(const protocol::JoinAck& ack) { return *a->world.FindShip(ack.ShipID); }
  int64_t money(const protocol::JoinAck& ack) { return a->lm.pilotOf(ship(ack))->money; }
};

bool minted(const std::string& t) {
  return t.size() == 32 && t.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(Hosting, RemotePilotsOutliveTheirVisitsAndTheHost) {
  TempDir dir;
  const std::string path = dir.path + "/vexal/host-accounts.json";
  std::string token;
  {
    Host h(path);
    auto [w, ack] = h.join("");
    EXPECT_TRUE(ack.Hosted);
    token = ack.Token;
    EXPECT_TRUE(minted(token)) << token;
    EXPECT_FALSE(base::FileExists(path));  // nothing changed yet

    // A successful command stores the pilot; the tick writes it (the first write is not throttled).
    h.a->lm.AwardKillTo(h.ship(ack), 500, 10, "Vega");
    w->in.push_back(cmdMsg({.Kind = 14, .Benched = true}));
    h.a->Tick(0);
    ASSERT_TRUE(h.a->accounts->settle().ok());
    ASSERT_TRUE(base::FileExists(path));
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Leaving writes at once, throttle or not.
    h.a->lm.AwardKillTo(h.ship(ack), 100, 10, "Vega");
    w->closed = true;
    h.a->Tick(0);
    ASSERT_TRUE(h.a->accounts->settle().ok());
    EXPECT_EQ(newAccountStore(path).get(token)->Money, 600);

    // The secret never reaches another client.
    std::vector<std::vector<uint8_t>> raw;
    while (auto m = h.own->conn->TryRecv()) raw.push_back(*m);
    for (const auto& m : raw) {
      EXPECT_EQ(std::string(m.begin(), m.end()).find(token), std::string::npos);
    }
  }

  Host h(path);
  auto [back, ack] = h.join(token);
  EXPECT_EQ(ack.Token, token);
  EXPECT_EQ(h.money(ack), 600);

  // A token of any form is used as it comes; one too long or not UTF-8 is replaced by a fresh
  // token and a fresh pilot.
  auto [odd, oddAck] = h.join("not a \"token\"! \xc3\xa9");
  EXPECT_EQ(oddAck.Token, "not a \"token\"! \xc3\xa9");
  for (const std::string& bad : {std::string(257, 'x'), std::string("tok\xff")}) {
    auto [other, fresh] = h.join(bad);
    EXPECT_TRUE(minted(fresh.Token)) << fresh.Token;
    EXPECT_NE(fresh.Token, token);
    EXPECT_EQ(h.money(fresh), 0);
  }

  // Shutdown stores every joined pilot at once.
  h.a->lm.AwardKillTo(h.ship(ack), 50, 10, "Vega");
  h.a->Shutdown();  // waits for the write
  EXPECT_EQ(newAccountStore(path).get(token)->Money, 650);

  // A reset of all progress wipes the store and its file.
  h.own->send(cmdMsg({.Kind = 23}));
  h.a->Tick(0);
  EXPECT_EQ(h.a->accounts->get(token), nullptr);
  EXPECT_EQ(h.money(ack), 0);
  // Only the admin's own fresh pilot may be stored again, never the wiped one.
  h.a->accounts->flush(true);
  ASSERT_TRUE(h.a->accounts->settle().ok());
  EXPECT_EQ(base::ReadFile(path).value_or("").find(token), std::string::npos);
  EXPECT_EQ(newAccountStore(path).accounts.size(), 1u);
}

// A second game window's connection: as the arena reads its join, the first window's connection
// closes, after this tick's reap has passed it over and before the next one removes it.
class joinAsTheFirstCloses : public fakeConn {
 public:
  joinAsTheFirstCloses(std::shared_ptr<fakeWire> w, std::shared_ptr<fakeWire> first)
      : fakeConn(std::move(w)), first_(std::move(first)) {}
  std::optional<std::vector<uint8_t>> TryRecv() override {
    first_->closed = true;
    return fakeConn::TryRecv();
  }

 private:
  std::shared_ptr<fakeWire> first_;
};

// A pilot flies in one window at a time, even while the window it flew in is closing and its
// ship not yet saved: a copy flown meanwhile would overwrite that save with its own, or be
// overwritten by it. The second is told the host is still saving the first, not to close a window
// that is already closing. Once the first is gone, the pilot flies again, as it was saved.
TEST(Hosting, APilotClosingInOneWindowIsNotFlownInAnother) {
  TempDir dir;
  Host h(dir.path + "/vexal/host-accounts.json");
  auto [first, ack] = h.join("");
  h.a->lm.AwardKillTo(h.ship(ack), 300, 10, "Vega");
  const size_t ships = h.a->world.Ships.size();

  auto second = std::make_shared<fakeWire>();
  second->in.push_back(joinMsg("Ann", ack.Token));
  h.a->Attach(std::make_unique<joinAsTheFirstCloses>(second, first));
  h.a->Tick(0);
  ASSERT_TRUE(first->closed);
  auto got = decodeAll(second->out);
  ASSERT_EQ(got.size(), 1u) << "the second window was let in";
  ASSERT_EQ(got[0].Kind, protocol::ServerReject);
  EXPECT_EQ(got[0].Reject->Reason, kPilotClosingReason);
  EXPECT_EQ(h.a->world.Ships.size(), ships);

  h.a->Tick(0);  // the first window's session goes, and its pilot is saved
  EXPECT_EQ(h.a->world.Ships.size(), ships - 1);
  auto [third, again] = h.join(ack.Token);
  EXPECT_EQ(again.Token, ack.Token);
  EXPECT_EQ(h.money(again), 300);
}

TEST(Hosting, WithoutAStoreNoTokenIsKept) {
  Host h("");
  auto [w, ack] = h.join("abc");
  EXPECT_FALSE(ack.Hosted);
  EXPECT_EQ(ack.Token, "");
  EXPECT_FALSE(h.a->accounts);
}

}  // namespace
}  // namespace server
