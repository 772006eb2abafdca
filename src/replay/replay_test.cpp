/*
 * Checks that a recorded match replays identically and that replay files hold up to damage and to
 * older readers. The main test drives a headless single-player arena, takes a digest of the world
 * after each tick, saves and loads the recording, then compares playback with those digests step
 * by step. The remaining tests start from small hand-built recordings passed to the encoder, the
 * decoder or playback. Where a temporary home is used, it must exist before the arena starts,
 * because it redirects the configuration folder through the process environment.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/format.h"
#include "items/catalog.h"
#include "protocol/messages.h"
#include "recordstream/reader.h"
#include "replay/box_map_test.h"
#include "replay/play.h"
#include "replay/recorder.h"
#include "server/single.h"
#include "sim/world.h"

namespace replay {
namespace {

// A private configuration folder (so the pilot save is the test's own) and scratch files.
struct TempHome {
  std::string path;
  TempHome() {
    std::string tmpl = std::filesystem::temp_directory_path() / "vexal-replay-XXXXXX";
    // mkdtemp fills in the X's inside tmpl and returns that same buffer, so path takes a copy
    // before tmpl goes out of scope.
    path = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~TempHome() { std::filesystem::remove_all(path); }
  // Not copyable: a second owner would remove the folder while the first still uses it.
  TempHome(const TempHome&) = delete;
  TempHome& operator=(const TempHome&) = delete;
  std::string file(const std::string& name) const { return path + "/" + name; }
};

void writeFile(const std::string& path, const std::string& bytes) {
  // The parent comes first because "vexal/save.json" lies in a folder a new home lacks. A failed
  // assertion returns from this helper only; the calling test runs on.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  ASSERT_TRUE(base::WriteFile(path, bytes));
}

const std::string& lastItem(const items::Catalog& c, const char* cat) {
  return c.Items(cat).back().Name;
}

// A pilot on another hull than the command line's, and three bots of its own that replace the
// arena's: loading it changes hulls, spawns ships and draws from both generators.
std::string pilotSave() {
  const items::Catalog c = items::Load();
  // The template has no quotes around %q, so the format must supply them for the result to be
  // valid JSON.
  return base::Sprintf(R"({
  "version": 1, "money": 5000, "player_exp": 300, "player_hull": "javelin",
  "owned_hulls": ["warbird", "javelin"],
  "player_loadouts": {"javelin": {"Gun": %q}},
  "bots": [
    {"pilot": "Nova", "hull": "shark", "persona": "Berserker", "freq": 1, "exp": 50,
     "loadout": {"Gun": %q, "Bomb": %q}},
    {"pilot": "Talon", "hull": "spider", "persona": "Ace", "freq": 2, "exp": 80, "loadout": {}},
    {"pilot": "Drift", "hull": "terrier", "persona": "Rookie", "freq": 3, "exp": 10}
  ]
})",
                       lastItem(c, "Gun"), lastItem(c, "Gun"), lastItem(c, "Bomb"));
}

// Turns, thrust bursts, steady fire, bombs and mines, the afterburner now and then.
sim::Input scripted(int64_t i) {
  sim::Input in;
  // Each phase lasts 90 steps and the cycle repeats after 540. Step 300 gives 300 / 90 = 3, so it
  // thrusts, and being even it also uses the afterburner.
  const int64_t phase = (i / 90) % 6;
  in.Thrust = phase == 0 || phase == 3 || (i % 7 == 0);
  in.Left = phase == 1 || phase == 4;
  in.Right = phase == 2;
  in.Reverse = phase == 5 && i % 3 == 0;
  in.Fire = i % 4 != 3;
  // Due at steps 20, 170, 320 and so on; mines come at 200, 600, 1000, so the two never share a
  // step.
  in.Bomb = i % 150 == 20;
  in.LayMine = i % 400 == 200;
  in.Afterburner = phase == 3 && i % 2 == 0;
  return in;
}

std::vector<uint8_t> inputMsg(uint32_t seq, const sim::Input& in) {
  protocol::ClientMsg m;
  m.Kind = protocol::ClientInput;
  m.Input = std::make_shared<protocol::InputMsg>(protocol::InputMsg{seq, in});
  auto b = protocol::EncodeClient(m);
  EXPECT_TRUE(b.ok());
  return b.ok() ? *b : std::vector<uint8_t>{};
}

// The recorded start path, headless: the single-player arena with the pilot save, the client
// joined over the pipe, then one recorded input, one sent input and one tick per step.
TEST(Replay, RecordedSessionPlaysBackStepForStep) {
  TempHome home;
  // Written before startSingle, since the arena loads the pilot save while it is being built.
  writeFile(home.file("vexal/save.json"), pilotSave());
  writeFile(home.file("box.txt"), replay::testmap::boxMap());

  server::singleConfig sc;
  sc.mapPath = home.file("box.txt");
  sc.seed = 20261215;
  sc.playerShip = "warbird";
  sc.botShips = {"javelin", "spider", "shark"};
  sc.name = "Ace Pilot";
  auto single = server::startSingle(sc, true);
  ASSERT_TRUE(single.ok()) << single.error().Text();
  server::Arena& a = *single->arena;
  // The command line asked for a warbird, so a javelin here proves the save was loaded.
  ASSERT_EQ(a.Player()->HullType, "javelin");

  Recorder rec = NewRecorder(a.Player(), a.cfg);
  rec.Watch(a);
  // 3600 steps at 120 per second make 30 seconds of play.
  constexpr int64_t kSteps = 3600;
  std::vector<uint64_t> digests;
  int64_t playerDeaths = 0;
  bool wasAlive = true;
  uint32_t seq = 0;
  for (int64_t i = 0; i < kSteps; i++) {
    // An input only while the own ship flies: the arena holds the last one while it is dead.
    sim::Input in;
    if (wasAlive) {
      in = scripted(i);
      ASSERT_TRUE(single->client->SendUnreliable(inputMsg(++seq, in)).ok());
    }
    // Must precede the tick it describes. While the ship is dead this passes an empty input, and
    // the watching recorder has to keep the held control instead, or playback would drift.
    rec.Record(in);
    a.Tick(1.0 / 120);
    while (single->client->TryRecv()) {
    }
    // Entry i is the world after step i, the same index playback hands to its callback.
    digests.push_back(sim::Digest(a.world));
    const bool alive = a.Player()->Alive;
    // Counts the change from alive to dead, so a ship that stays dead for many ticks counts once.
    if (wasAlive && !alive) playerDeaths++;
    wasAlive = alive;
  }
  // Without a death the held-input case would go unexercised and the comparison would prove less.
  EXPECT_GT(playerDeaths, 0);
  ASSERT_EQ(rec.Len(), kSteps);

  const std::string path = home.file("session.replay");
  ASSERT_TRUE(rec.Save(path));
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The mask can only be read by setting it, so it is put back at once. With a mask of 022 the
  // expected mode is 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666u & ~mask);

  auto loaded = Load(path);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  EXPECT_FALSE(loaded->Save.empty());
  EXPECT_EQ(loaded->Player.Pilot, "Ace Pilot");

  const auto saveBefore = base::ReadFile(home.file("vexal/save.json"));
  int64_t kills = 0, spawns = 0, firstDiff = -1;
  auto played = Play(*loaded, [&](const sim::World& w, int64_t i, const std::vector<sim::Event>& ev) {
    // Keeps the first mismatch only, as later steps inherit the difference.
    if (firstDiff < 0 && sim::Digest(w) != digests[static_cast<size_t>(i)]) firstDiff = i;
    for (const sim::Event& e : ev) {
      kills += e.Type == sim::EventKill;
      spawns += e.Type == sim::EventSpawn;
    }
  });
  ASSERT_TRUE(played.ok()) << played.error().Text();
  EXPECT_EQ(firstDiff, -1) << "playback left the recording at step " << firstDiff;
  EXPECT_GT(kills, 1);
  EXPECT_GT(spawns, 0);
  // The bots are the save's, and playback wrote no save of its own.
  std::vector<std::string> pilots;
  for (const auto& s : (*played)->world.Ships) pilots.push_back(s->Pilot);
  EXPECT_EQ(pilots, (std::vector<std::string>{"Ace Pilot", "Nova", "Talon", "Drift"}));
  // The fallbacks differ on purpose: if both reads failed, equal ones would let the check pass.
  EXPECT_EQ(base::ReadFile(home.file("vexal/save.json")).value_or(""), saveBefore.value_or("-"));
}


Recording smallRecording(int64_t steps) {
  Recording r;
  r.Cfg.ShipsPath = "/nonexistent/ships.toml";
  r.Cfg.Seed = 9;
  r.Cfg.PlayerShip = "warbird";
  r.Cfg.BotShips = {"javelin", "spider", "shark"};
  for (int64_t i = 0; i < steps; i++) r.Inputs.push_back(scripted(i));
  return r;
}

TEST(Replay, BrokenOrTruncatedFilesAreClearErrors) {
  TempHome home;
  auto bytes = Encode(smallRecording(20));
  ASSERT_TRUE(bytes.ok());
  // Tries every proper prefix, the empty one included; rfind from position 0 tests that the
  // message starts with the prefix.
  for (size_t n = 0; n < bytes->size(); n++) {
    auto r = Decode(std::span(bytes->data(), n));
    ASSERT_FALSE(r.ok()) << "a stream cut at byte " << n << " decoded";
    EXPECT_EQ(r.error().Text().rfind("replay: ", 0), 0u) << r.error().Text();
  }
  std::vector<uint8_t> flipped = *bytes;
  for (size_t i = 0; i < flipped.size(); i += 7) {
    // Damage accumulates: bytes changed in earlier rounds stay changed, so each round decodes a
    // more broken stream.
    flipped[i] ^= 0x5a;
    (void)Decode(flipped);  // may decode into something else; must never crash
  }
  EXPECT_FALSE(Load(home.file("missing.replay")).ok());
  writeFile(home.file("junk.replay"), "not a replay at all");
  auto junk = Load(home.file("junk.replay"));
  ASSERT_FALSE(junk.ok());
  EXPECT_EQ(junk.error().Text().rfind("replay: ", 0), 0u) << junk.error().Text();

  Recording r = smallRecording(3);
  const std::string bad = "{not json";
  r.Save.assign(bad.begin(), bad.end());
  auto played = Play(r);
  ASSERT_FALSE(played.ok());
  EXPECT_EQ(played.error().Text(), "replay: save: not valid JSON");

  // Starts afresh so that the bad save cannot fail first and hide the hull error.
  r = smallRecording(3);
  r.Cfg.BotShips[1] = "nohull";
  played = Play(r);
  ASSERT_FALSE(played.ok());
  EXPECT_EQ(played.error().Text(), "ship \"nohull\" not found in config");
}

TEST(Replay, FileHoldsThePartsRecordsAndOlderReadersSkipTheNewFields) {
  TempHome home;
  const std::string path = home.file("a.replay");
  writeFile(path, std::string(5000, 'x'));  // saving over a longer file replaces all of it
  Recorder rec;
  rec.rec = smallRecording(5);
  ASSERT_TRUE(rec.Save(path));
  auto raw = base::ReadFile(path);
  ASSERT_TRUE(raw.ok());
  auto again = Encode(rec.rec);
  ASSERT_TRUE(again.ok());
  // The file is exactly the encoder's bytes, with nothing before or after them.
  EXPECT_EQ(*raw, std::string(again->begin(), again->end()));
  for (const char* name : {"Recording", "ConfigSnap", "ShipInit", "ShipStats", "Input", "[3]string",
                           "[]sim.Input"}) {
    EXPECT_NE(raw->find(name), std::string::npos) << name;
  }

  // A reader that knows only the first fields.
  struct oldRecording {
    // Defaults to 0, so the 1 expected below can only have come from the stream.
    int64_t Version = 0;
    ConfigSnap Cfg;
    std::vector<sim::Input> Inputs;
  };
  static const recordstream::Type oldType = recordstream::Record<oldRecording>(
      "replay.Recording", {{"Version", &oldRecording::Version}, {"Cfg", &oldRecording::Cfg},
                           {"Inputs", &oldRecording::Inputs}});
  // Gives the fields unknown to the old reader real content, so that skipping them is put to the
  // test.
  rec.rec.Save = {'{', '}'};
  rec.rec.Player.Pilot = "You";
  auto withNew = Encode(rec.rec);
  ASSERT_TRUE(withNew.ok());
  oldRecording old;
  ASSERT_TRUE(recordstream::Read(*withNew, oldType, &old));
  EXPECT_EQ(old.Version, 1);
  EXPECT_EQ(old.Cfg.Seed, 9);
  EXPECT_EQ(old.Inputs.size(), 5u);
}

TEST(Replay, PlayerRestoredFromTheRecording) {
  Recording r = smallRecording(0);
  auto fresh = Play(r);  // no inputs: the world as built, with no step
  ASSERT_TRUE(fresh.ok()) << fresh.error().Text();
  // Refers into the arena held by fresh, which must therefore live until the loop below ends.
  const sim::Ship& built = *(*fresh)->Player();
  EXPECT_EQ(built.HullType, "warbird");

  struct Case {
    const char* name;
    double maxEnergy;
    const char* hull;
    const char* wantHull;
    int64_t wantGun;
  };
  // A maximum energy of 0 marks a recording without a ship: the shark hull and gun level 3 are
  // then ignored and the built values stay.
  for (const Case& c : {Case{"recorded without a ship", 0, "shark", "warbird", built.GunLevel},
                        Case{"empty hull keeps the built one", 1700, "", "warbird", 3},
                        Case{"hull and levels restored", 1700, "shark", "shark", 3}}) {
    r.Player = ShipInit{};
    r.Player.Stats.MaxEnergy = c.maxEnergy;
    r.Player.Stats.Radius = 14;
    r.Player.HullType = c.hull;
    r.Player.GunLevel = 3;
    auto a = Play(r);
    ASSERT_TRUE(a.ok()) << c.name;
    const sim::Ship& p = *(*a)->Player();
    EXPECT_EQ(p.HullType, c.wantHull) << c.name;
    EXPECT_EQ(p.GunLevel, c.wantGun) << c.name;
    // A restored ship starts with full energy, 1700 here, though the recording has no field for
    // current energy.
    EXPECT_EQ(p.Energy, c.maxEnergy == 0 ? built.Energy : c.maxEnergy) << c.name;
  }
}

}  // namespace
}  // namespace replay
