/*
 * Builds arenas from small configs and checks what start-up, mode changes, bot counts and reloads
 * leave behind. Expectations are written as literal numbers from the built-in tuning, so a change
 * to that tuning shows up here as well as a change to the code. Where random draws matter, the
 * test replays the same generator beside the arena and compares the outcome. The reload tests work
 * on real files in a temporary directory: they write or remove a file, build or reload, then read
 * the roster, the rules and the log.
 */
#include "server/arena.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>

#include "base/files.h"
#include "base/rng.h"
#include "server/testing.h"

namespace server {
namespace {

using namespace testing;

// IDs follow the order of the AddShip calls, player first and then the three named bots, so the
// player gets 1 and the bots 2 to 4. Other tests here rely on it when they take Ships[1] for Vega.
TEST(NewArena, PlayerAndNamedBotsInOrder) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  auto& ships = a->world.Ships;
  ASSERT_EQ(ships.size(), 4u);
  struct Want {
    uint64_t id;
    const char* pilot;
    const char* hull;
    bool bot;
    const char* persona;
  } want[] = {{1, "You", "warbird", false, ""},
              {2, "Vega", "javelin", true, "Trickster"},
              {3, "Mauler", "spider", true, "Sniper"},
              {4, "Rook", "shark", true, "Ace"}};
  for (size_t i = 0; i < 4; i++) {
    EXPECT_EQ(ships[i]->ID, want[i].id);
    EXPECT_EQ(ships[i]->Pilot, want[i].pilot);
    EXPECT_EQ(ships[i]->HullType, want[i].hull);
    EXPECT_EQ(ships[i]->IsBot, want[i].bot);
    if (want[i].bot) {
      EXPECT_EQ(ships[i]->Persona.Name, want[i].persona);
      // Comes from BotStartExp in the economy rules.
      EXPECT_EQ(ships[i]->Exp, 50);
    }
    EXPECT_TRUE(ships[i]->Alive);
  }
  EXPECT_EQ(a->Player(), ships[0].get());
  EXPECT_EQ(ships[0]->Freq, 0);
  EXPECT_EQ(ships[0]->Name, "Warbird");
  // Not read from the hull's tuning: statsFromConfig sets it after taking the hull's stats.
  EXPECT_EQ(ships[0]->Stats.MapZoom, 10);
  EXPECT_EQ(ships[0]->Energy, ships[0]->Stats.MaxEnergy);
  EXPECT_EQ(a->world.Rewards.MoneyBase, 100);
  // makeRoster pushes hulls in kRosterOrder, so an index into Loadouts is a place in that list.
  ASSERT_EQ(a->lm.Loadouts().size(), 8u);
  EXPECT_EQ(a->lm.Loadouts()[3].HullType, "leviathan");
  EXPECT_EQ(a->lm.Loadouts()[3].BombProx, 1);
  EXPECT_FALSE(a->playerTaken);
  // Starts set, so the first broadcast marks a state message for the sessions that have joined.
  EXPECT_TRUE(a->stateDirty);
  EXPECT_EQ(a->snapInterval, 0);
}

// The warbird's tunable top speed is 400, but a first flight fits the stock engine, whose
// -4 speed points take 4 x 63.4 off it (and whose 8 afterburner points raise the afterburner's);
// so a host's own warbird reports 146.4 and 1147.2 in its snapshots.
TEST(NewArena, HostWarbirdFliesTheStockEnginesSpeeds) {
  // The speed expected below is worked out from this 400: 400 - 4 x 63.4 = 146.4. If the tuning
  // changes, this line fails first and tells why.
  ASSERT_EQ(config::BuiltinShips().Ships.at("warbird").MaxSpeed, 400);
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  pipeClient host(*a);
  host.send(joinMsg("host"));
  a->Tick(0);
  // Points into the messages held by got, which therefore has to outlive the last check. With
  // several snapshots, the latest one wins.
  const sim::ShipStats* seen = nullptr;
  std::vector<protocol::ServerMsg> got = host.recv();
  for (const protocol::ServerMsg& m : got) {
    if (m.Kind != protocol::ServerSnapshot) continue;
    for (const snapshot::Ship& s : m.Snapshot->Ships)
      if (s.ID == a->playerID) seen = &s.Stats;
  }
  ASSERT_NE(seen, nullptr);
  EXPECT_EQ(a->Player()->HullType, "warbird");
  EXPECT_DOUBLE_EQ(seen->MaxSpeed, 146.4);
  EXPECT_DOUBLE_EQ(seen->AfterburnerSpeed, 1147.2);
}

// The player takes spawn 0 and bot k takes spawn (n / 2 + k) % n. With two spawns that is (1 + 0)
// % 2 = 1 for Vega, 0 for Mauler and 1 for Rook. Without spawns the remainder would divide by
// zero, so the ships go to the map's centre instead.
TEST(NewArena, SpawnPlacement) {
  struct Case {
    std::vector<sim::Vec2> spawns;
    std::vector<sim::Vec2> want;  // player, Vega, Mauler, Rook
  } cases[] = {
      {{}, {{1000, 800}, {1000, 800}, {1000, 800}, {1000, 800}}},
      {{{100, 100}}, {{100, 100}, {100, 100}, {100, 100}, {100, 100}}},
      {{{100, 100}, {300, 300}}, {{100, 100}, {300, 300}, {100, 100}, {300, 300}}},
  };
  for (const Case& c : cases) {
    auto a = build(baseConfig(c.spawns));
    ASSERT_TRUE(a);
    for (size_t i = 0; i < 4; i++) {
      EXPECT_EQ(a->world.Ships[i]->Pos, c.want[i]) << c.spawns.size() << " spawns, ship " << i;
    }
  }
}

TEST(NewArena, BotSetUpDrawsFromSeedPlus42) {
  Config c = baseConfig();
  c.Seed = 12345;
  auto a = build(c);
  auto b = build(c);
  ASSERT_TRUE(a && b);
  // Six level draws come first, then the shuffle: matching the freqs pins seed and order.
  base::Rand r(12345 + 42);
  // Three bots with a gun draw and a bomb draw each. The values are thrown away; the draws just
  // move the generator to where the shuffle starts.
  for (int i = 0; i < 6; i++) r.Intn(3);
  int64_t freqs[3] = {1, 2, 3};
  for (int64_t i = 2; i >= 1; i--) std::swap(freqs[i], freqs[r.Intn(i + 1)]);
  for (size_t k = 0; k < 3; k++) {
    const sim::Ship& bot = *a->world.Ships[k + 1];
    const sim::Ship& twin = *b->world.Ships[k + 1];
    EXPECT_EQ(bot.Freq, freqs[k]);
    EXPECT_EQ(bot.Freq, twin.Freq);
    EXPECT_EQ(bot.GunLevel, twin.GunLevel);
    EXPECT_EQ(bot.BombLevel, twin.BombLevel);
  }
}

TEST(NewArena, Errors) {
  Config badBot = baseConfig();
  // Index 1 is the second bot, so the player and the first bot have already been made when the
  // lookup fails.
  badBot.BotShips[1] = "nope";
  Config badPlayer = baseConfig();
  badPlayer.PlayerShip = "";
  Config badMap = baseConfig();
  // A prebuilt map takes precedence over MapPath, so it has to be cleared for the path to be read.
  badMap.PrebuiltMap = nullptr;
  badMap.MapPath = "/nonexistent/arena.txt";
  for (auto [cfg, want] : {std::pair{badBot, std::string("ship \"nope\" not found in config")},
                           std::pair{badPlayer, std::string("ship \"\" not found in config")}}) {
    auto a = NewArena(cfg);
    ASSERT_FALSE(a.ok());
    EXPECT_EQ(a.error().Text(), want);
  }
  auto a = NewArena(badMap);
  ASSERT_FALSE(a.ok());
  // Finding the prefix at position 0 means the text starts with it; the loader's own wording after
  // it is left open.
  EXPECT_EQ(a.error().Text().rfind("load map: ", 0), 0u) << a.error().Text();
}

TEST(NewArena, ModeFromConfig) {
  Config c = baseConfig();
  auto a = build(c);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->mode->Name(), "FREE-FOR-ALL");
  // Spaces and capitals around the mode's name do not matter, and a target or prize of 0 picks the
  // default checked below.
  c.Mode = " TDM ";
  c.ModeTarget = 0;
  c.ModePrize = 0;
  c.SnapshotHz = 60;
  a = build(c);
  ASSERT_TRUE(a);
  snapshot::ModeState s = a->mode->State();
  EXPECT_EQ(s.Name, "TEAM DEATHMATCH");
  EXPECT_EQ(s.Target, 20);
  EXPECT_EQ(s.Prize, 500);  // the rules' mode prize
  EXPECT_DOUBLE_EQ(a->snapInterval, 1.0 / 60);
  c.Mode = "koth";
  a = build(c);
  ASSERT_TRUE(a);
  // A square of side 700 around the map's centre at (1000, 800): 1000 - 350 = 650 and 800 - 350 =
  // 450.
  EXPECT_EQ(a->world.Objective, (sim::Rect{650, 450, 700, 700}));
}

TEST(Arena, SetModeResetsScoresCleansUpAndLatches) {
  Config c = baseConfig();
  c.Mode = "elim";
  // With a target of 1, a single death is enough to bench a ship.
  c.ModeTarget = 1;
  auto a = build(c);
  ASSERT_TRUE(a);
  a->mode->OnTick(a->world, 1.0 / 120);
  sim::Ship& vega = *a->world.Ships[1];
  vega.Alive = false;
  a->mode->OnKill(nullptr, &vega);
  // Without a benched ship here, the check after setMode would pass even if nothing had been
  // cleaned up.
  ASSERT_TRUE(vega.Benched);
  a->world.Ships[0]->Score = 4;
  a->modeOver = true;
  a->modeOverElapsed = 3;
  // A new arena starts with this set, so it is cleared to show that setMode sets it again.
  a->stateDirty = false;
  a->setMode("ffa", 0, 0);
  EXPECT_FALSE(vega.Benched);
  EXPECT_TRUE(vega.Alive);
  EXPECT_EQ(a->world.Ships[0]->Score, 0);
  EXPECT_FALSE(a->modeOver);
  EXPECT_EQ(a->modeOverElapsed, 0);
  EXPECT_TRUE(a->stateDirty);
  EXPECT_EQ(a->world.Objective, sim::Rect{});
}

TEST(Arena, SetBotCount) {
  auto a = build(baseConfig());
  ASSERT_TRUE(a);
  // SetBotCount gives up when AddBot leaves the count unchanged; otherwise a request above the
  // limit would loop forever.
  a->SetBotCount(1000);  // stops once no bot can be added
  EXPECT_LE(a->lm.BotCount(), 100);
  EXPECT_GE(a->lm.BotCount(), 3);
  a->SetBotCount(1);
  EXPECT_EQ(a->lm.BotCount(), 1);
  EXPECT_EQ(a->world.Ships[1]->Pilot, "Vega");  // the last bots go first
  a->SetBotCount(0);
  EXPECT_EQ(a->lm.BotCount(), 0);
  ASSERT_EQ(a->world.Ships.size(), 1u);
  // The player is not counted as a bot, and Player() must still find its ship after the others
  // have gone.
  EXPECT_EQ(a->Player(), a->world.Ships[0].get());
}

// The test's name is part of the directory's name, which keeps the tests' files apart. SetUp
// creates the directory but no file, so a test that writes nothing gets the built-in tuning.
// TearDown also runs after a failed assertion.
class ReloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = std::filesystem::temp_directory_path() /
          ("vexal-reload-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
           "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir);
    ships = (dir / "ships.toml").string();
  }
  void TearDown() override { std::filesystem::remove_all(dir); }
  std::filesystem::path dir;
  std::string ships;
};

TEST_F(ReloadTest, FallsBackToBuiltInsAndRetypesShips) {
  std::string text(config::BuiltinShipsText());
  // A faster warbird on disk.
  size_t at = text.find("max_speed", text.find("[ships.warbird]"));
  // One check covers both searches: if the section is missing, the inner find gives npos, and a
  // search starting there finds nothing either.
  ASSERT_NE(at, std::string::npos);
  text.replace(at, text.find('\n', at) - at, "max_speed = 777");
  ASSERT_TRUE(base::WriteFile(ships, text).ok());
  Config c = baseConfig();
  c.ShipsPath = ships;
  auto a = build(c);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->lm.Loadouts()[0].Stats.MaxSpeed, 777);

  std::filesystem::remove(ships);
  ASSERT_TRUE(a->Reload().ok());
  EXPECT_EQ(a->lm.Loadouts()[0].Stats.MaxSpeed, 400);
  // Reads the base stats, because a fitted engine moves the flown speed away from the hull's 400.
  EXPECT_EQ(a->lm.shipBase.at(a->playerID).stats.MaxSpeed, 400);
}

TEST_F(ReloadTest, OnlyBrokenFilesAreNamedBeforeTheFallbackAndLargeOnesLoad) {
  std::string text(config::BuiltinShipsText());
  const size_t at = text.find("max_speed", text.find("[ships.warbird]"));
  ASSERT_NE(at, std::string::npos);
  const std::string game = (dir / "game.toml").string();
  // A designer's file with 2 MiB of comments loads as written.
  std::string big = text;
  big.replace(at, big.find('\n', at) - at, "max_speed = 777");
  big += "\n" + std::string(2 << 20, '#') + "\n";
  std::string broken = text;
  // A string where a number is wanted: valid TOML that fails in decoding, unlike the game file
  // below, which fails in parsing.
  broken.replace(at, broken.find('\n', at) - at, "max_speed = \"fast\"");
  struct Case {
    std::optional<std::string> shipsText, gameText;  // none: no file there
    double speed;
    std::vector<std::string> lines;  // what the log names, one line each
  };
  const Case cases[] = {
      {big, std::string(config::BuiltinGameText()), 777, {}},
      {broken, "[economy\n", 400,
       {ships + ": toml: ships.warbird.max_speed: want a number, got string; using the built-in copy",
        game + ": toml: line 1 column 9"}},
      {std::nullopt, std::nullopt, 400, {}},  // missing files fall back without a word
  };
  for (const Case& c : cases) {
    for (const auto& [path, text] : {std::pair{ships, c.shipsText}, std::pair{game, c.gameText}}) {
      // Clears what the previous case wrote, so that a case without text really has no file.
      std::filesystem::remove(path);
      if (text) {
        ASSERT_TRUE(base::WriteFile(path, *text).ok());
      }
    }
    Config cfg = baseConfig();
    cfg.ShipsPath = ships;
    cfg.GamePath = game;
    ::testing::internal::CaptureStderr();
    auto a = build(cfg);
    // Taken before the assertion, since a failed one returns at once and would leave stderr
    // captured.
    const std::string log = ::testing::internal::GetCapturedStderr();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->lm.Loadouts()[0].Stats.MaxSpeed, c.speed);
    // Counting line ends also catches extra messages, which the search for the expected texts
    // would miss.
    EXPECT_EQ(static_cast<size_t>(std::count(log.begin(), log.end(), '\n')), c.lines.size()) << log;
    for (const std::string& want : c.lines) EXPECT_NE(log.find(want), std::string::npos) << log;
  }
}

// Reload puts the new rules in place before it builds the roster, and returns on a missing hull
// before SetLoadouts. A failure there thus leaves new rules beside the old roster.
TEST_F(ReloadTest, MissingRosterHullFailsButKeepsNewRules) {
  Config c = baseConfig();
  c.ShipsPath = ships;
  c.GamePath = (dir / "game.toml").string();
  auto a = build(c);
  ASSERT_TRUE(a);
  // Tunables without the lancaster, and rules with another test grant.
  std::string text(config::BuiltinShipsText());
  size_t from = text.find("[ships.lancaster]");
  // Starts one past the section's own header, so as to find the next one; if there is none, the
  // erase runs to the end of the text.
  size_t to = text.find("[ships.", from + 1);
  ASSERT_NE(from, std::string::npos);
  text.erase(from, to == std::string::npos ? std::string::npos : to - from);
  ASSERT_TRUE(base::WriteFile(ships, text).ok());
  std::string game(config::BuiltinGameText());
  size_t g = game.find("test_grant");
  game.replace(g, game.find('\n', g) - g, "test_grant = 5");
  ASSERT_TRUE(base::WriteFile(c.GamePath, game).ok());

  base::Status st = a->Reload();
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().Text(), "ship \"lancaster\" not found in config");
  EXPECT_EQ(a->rules.Economy.TestGrant, 5);
  // The arena and its loadout manager are both checked, as Reload hands the rules to them in
  // separate steps.
  EXPECT_EQ(a->lm.rules.Economy.TestGrant, 5);
  EXPECT_EQ(a->lm.Loadouts().size(), 8u);  // the old roster stays
}

}  // namespace
}  // namespace server
