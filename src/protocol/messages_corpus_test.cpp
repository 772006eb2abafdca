// The message fuzz target's saved inputs, replayed with the same checks on every test run. With
// VEXAL_WRITE_FUZZ_SEEDS=1 the test first writes the seeds again: one message of every kind each
// way, plain and compressed where the sender would compress.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../../fuzz/corpus_files.h"
#include "../../fuzz/messages_check.h"
#include "config/rules.h"

namespace protocol {
namespace {

namespace fs = std::filesystem;

fs::path corpusDir() { return fuzzcheck::CorpusDir("messages"); }

// One message of each client kind, with only the member of that kind set. The names become file
// names, and their "client-" prefix is what makes the test replay them through DecodeClient.
std::vector<std::pair<std::string, ClientMsg>> clientSamples() {
  std::vector<std::pair<std::string, ClientMsg>> out;
  ClientMsg join{.Kind = ClientJoin};
  join.Join = std::make_shared<JoinReq>(JoinReq{"Vega", "tok-1234"});
  out.push_back({"client-join", join});
  ClientMsg in{.Kind = ClientInput};
  in.Input = std::make_shared<InputMsg>(InputMsg{42, {.Thrust = true, .Left = true, .Fire = true}});
  out.push_back({"client-input", in});
  ClientMsg cmd{.Kind = ClientCmd};
  cmd.Cmd = std::make_shared<Command>();
  cmd.Cmd->Kind = 4;
  cmd.Cmd->ShipID = 7;
  cmd.Cmd->Hull = "javelin";
  cmd.Cmd->Cat = "Gun";
  cmd.Cmd->Idx = 2;
  cmd.Cmd->Text = "hello team";
  cmd.Cmd->Team = true;
  cmd.Cmd->Value = 0.5;
  out.push_back({"client-cmd", cmd});
  return out;
}

// Puts at least one element in every list it sets, so that the element records are written too and
// not just empty counts.
snapshot::MapInfo sampleMap() {
  snapshot::MapInfo m;
  m.Width = 2000;
  m.Height = 1600;
  m.Wall = 20;
  m.Bounce = 0.5;
  m.Obstacles = {{100, 100, 200, 40}, {600, 300, 40, 40}};
  m.Asteroids = {{600, 300, 40, 40}};
  m.SafeZones = {{900, 700, 200, 200}};
  m.HillZones = {{1400, 400, 160, 160}};
  m.Wormholes = {{{300, 1200}, 30, {1700, 200}}};
  m.GridCols = 4;
  m.GridRows = 3;
  m.GridTile = 40;
  // Holds GridCols * GridRows = 4 * 3 = 12 entries; change the three together.
  m.TileGrid = {1, 0, 0, 2, 0, 171, 0, 0, 3, 0, 0, 1};
  return m;
}

// Two ships, 3 and 7, whose IDs come back in ShipLives and in the bullets below, so the sample
// agrees with itself.
snapshot::World sampleWorld() {
  snapshot::World w;
  w.Tick = 300;
  w.AckSeq = 41;
  w.Mode.Name = "koth";
  w.Mode.Status = "Vega holds the hill";
  w.Mode.Hill = {1400, 400, 160, 160};
  w.Mode.Target = 60;
  w.Mode.Standings = {{0, 12}, {1, 30}};
  w.Mode.ShipLives = {{3, 2}, {7, 1}};
  for (uint64_t id : {3, 7}) {
    snapshot::Ship s;
    s.ID = id;
    s.Name = id == 3 ? "Vega" : "Rigel";
    s.HullType = "warbird";
    s.Pos = {400.0 + id, 500};
    s.Vel = {12, -3};
    s.Angle = 1.25;
    s.Stats.MaxSpeed = 400;
    s.Stats.Radius = 14;
    s.Energy = 900;
    s.Alive = true;
    s.IsBot = id == 7;
    // Both IDs are odd, so both ships get Freq 1.
    s.Freq = static_cast<int64_t>(id % 2);
    w.Ships.push_back(s);
  }
  w.Bullets.push_back({11, 3, {420, 500}, {600, 0}, 2, 0, false, false, false});
  w.Bullets.push_back({12, 7, {800, 520}, {0, 300}, 1, 0, true, false, false});
  sim::Event e;
  e.Killer = "Vega";
  e.Victim = "Rigel";
  e.ExpGained = 10;
  w.Events.push_back(e);
  return w;
}

// Serves twice in serverSamples: inside the join answer and as a state message of its own.
loadout::State sampleState() {
  loadout::State st;
  st.Money = 1500;
  st.OwnedHulls = {"warbird", "javelin"};
  loadout::LogEntry entry;
  entry.When = "09:12:44";
  entry.Victim = "Rigel";
  entry.Money = 120;
  st.PilotLog.push_back(entry);
  loadout::ShipState ship;
  ship.ID = 3;
  ship.Items = {{"Gun", 2}, {"Bomb", 1}};
  st.Ships.push_back(ship);
  return st;
}

// One message of each server kind, named with the "server-" prefix that sends it through
// DecodeServer on replay. writeSeeds adds "-plain" or "-deflated" to these names.
std::vector<std::pair<std::string, ServerMsg>> serverSamples() {
  std::vector<std::pair<std::string, ServerMsg>> out;
  ServerMsg ack{.Kind = ServerJoinAck};
  ack.JoinAck = std::make_shared<JoinAck>();
  ack.JoinAck->ShipID = 3;
  ack.JoinAck->Token = "tok-1234";
  ack.JoinAck->Map = sampleMap();
  ack.JoinAck->Rules = config::BuiltinGame();
  ack.JoinAck->Loadouts.push_back({"Warbird", {}, "warbird", 1});
  ack.JoinAck->State = sampleState();
  out.push_back({"server-joinack", ack});
  ServerMsg snap{.Kind = ServerSnapshot};
  snap.Snapshot = std::make_shared<snapshot::World>(sampleWorld());
  out.push_back({"server-snapshot", snap});
  ServerMsg state{.Kind = ServerState};
  state.State = std::make_shared<loadout::State>(sampleState());
  out.push_back({"server-state", state});
  ServerMsg res{.Kind = ServerResult};
  res.Result = std::make_shared<CmdResult>(CmdResult{4, false, "not enough money"});
  out.push_back({"server-result", res});
  ServerMsg chat{.Kind = ServerChat};
  chat.Chat = std::make_shared<ChatLine>(ChatLine{"Vega", "gg", true});
  out.push_back({"server-chat", chat});
  ServerMsg rej{.Kind = ServerReject};
  rej.Reject = std::make_shared<RejectMsg>(RejectMsg{"arena full"});
  out.push_back({"server-reject", rej});
  return out;
}

// Replaces a file of the same name. Binary mode keeps the bytes as encoded on platforms that would
// translate line ends.
void writeSeed(const std::string& name, const std::vector<uint8_t>& b) {
  std::ofstream f(corpusDir() / name, std::ios::binary);
  f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. The directory is made
// first, since opening a file for writing does not create it.
void writeSeeds() {
  fs::create_directories(corpusDir());
  for (const auto& [name, m] : clientSamples()) {
    // EncodeClient takes no choice of compression, so each client sample gives one file, without a
    // suffix.
    auto b = EncodeClient(m);
    ASSERT_TRUE(b.ok());
    writeSeed(name, *b);
  }
  for (const auto& [name, m] : serverSamples()) {
    for (bool wire : {false, true}) {
      auto b = EncodeServerFor(m, wire);
      ASSERT_TRUE(b.ok());
      // Byte 1 of the envelope is 0 when the stream is not deflated, even if compression was asked
      // for. Skipping those keeps every "-deflated" file true to its name; the "-plain" one is
      // already written by then, as false comes first.
      if (wire && (*b)[1] == 0) continue;  // short enough to travel plain either way
      writeSeed(name + (wire ? "-deflated" : "-plain"), *b);
    }
  }
}

TEST(FuzzSeeds, MessageSeedsDecodeEitherWay) {
  // Runs before the corpus is read, so freshly written seeds are replayed in the same run.
  if (fuzzcheck::WritingSeeds()) writeSeeds();
  int n = 0;
  for (const auto& [name, b] : fuzzcheck::ReadCorpus("messages")) {
    // Applies to every file, whatever its name; an empty string means the checks passed. Files
    // with neither prefix below get this check alone, so inputs that do not decode can be kept
    // too.
    EXPECT_EQ(fuzzcheck::CheckMessages(b), "") << name;
    // Seeds named for a side are golden messages of it: they decode to a set member.
    if (name.starts_with("client-")) {
      auto m = DecodeClient(b);
      // Fatal, unlike the checks around it, because the next line reads through m, which holds a
      // message only on success.
      ASSERT_TRUE(m.ok()) << name << ": " << m.error().Text();
      EXPECT_TRUE(m->Join || m->Input || m->Cmd) << name;
    } else if (name.starts_with("server-")) {
      auto m = DecodeServer(b);
      ASSERT_TRUE(m.ok()) << name << ": " << m.error().Text();
      // Asks for some member to be set, not for the one that the file's name or the message's kind
      // calls for.
      EXPECT_TRUE(m->JoinAck || m->Snapshot || m->State || m->Result || m->Chat || m->Reject) << name;
    }
    n++;
  }
  // The least that writeSeeds leaves when all goes well: 3 client files and 6 plain server ones,
  // before any deflated twin. It also keeps the test from passing on an empty corpus, where the
  // loop would check nothing.
  EXPECT_GE(n, 9);
}

}  // namespace
}  // namespace protocol
