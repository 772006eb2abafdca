/*
 * Checks the ship and game rule decoders at three levels. The built-in texts are decoded and
 * compared with tables written out by hand, and also byte for byte with the files under data/.
 * Small TOML snippets then fix what the decoders accept, refuse and leave at defaults, and the
 * last test loads both kinds from disk. A change to a value in data/ therefore needs the same
 * change in the tables here.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "base/files.h"
#include "config/rules.h"
#include "config/ships.h"

namespace config {
namespace {

TEST(Ships, BuiltinCopyHoldsTheHullTable) {
  const std::map<std::string, Ship> want = {
      {"warbird", {"Warbird", 390, 400, 4.2, 20, 1000, 400, 20, 600, 2.1, 0.25, 2, 0, false, 1.5, 0, 0.7, true, 0.07, 1.4, 0, false, 1200}},
      {"javelin", {"Javelin", 480, 400, 4.8, 20, 1000, 400, 20, 640, 2.0, 0.25, 2, 1, true, 1.6, 0.95, 0.4, false, 0.07, 1.2, 0.7, false, 1200}},
      {"leviathan", {"Leviathan", 100, 100, 1.5, 30, 1000, 400, 20, 560, 2.3, 0.25, 0, 0, false, 1.0, 2.25, 0.7, true, 0.07, 1.4, 0, false, 1200}},
      {"spider", {"Spider", 430, 430, 4.6, 30, 950, 420, 20, 640, 2.1, 0.23, 1, 0, false, 0.95, 0, 0.4, false, 0.07, 1.2, 0, false, 1150}},
      {"terrier", {"Terrier", 410, 410, 4.4, 25, 1000, 480, 18, 600, 2.0, 0.20, 1, 0, false, 1.05, 0, 0.7, true, 0.07, 1.4, 0, false, 1100}},
      {"weasel", {"Weasel", 430, 460, 4.8, 30, 850, 380, 20, 660, 1.9, 0.25, 1, 0, false, 1.45, 0, 0.4, false, 0.07, 1.2, 0, false, 1000}},
      {"lancaster", {"Lancaster", 260, 320, 2.8, 40, 1150, 360, 22, 560, 2.3, 0.25, 0, 1, false, 1.35, 1.0, 0.7, true, 0.07, 1.4, 1.0, false, 1300}},
      {"shark", {"Shark", 410, 440, 4.7, 15, 900, 420, 20, 620, 2.0, 0.24, 1, 0, false, 1.0, 0, 0.4, false, 0.07, 1.2, 0, true, 1100}},  };
  // ASSERT rather than EXPECT, because the lines below dereference the result and must not run
  // when decoding failed.
  base::Result<Ships> got = DecodeShips(BuiltinShipsText());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(got->Ships, want);
  EXPECT_EQ(BuiltinShips(), *got);
  // The executable's copy is the file under data/.
  base::Result<std::string> file = base::ReadFile(std::string(VEXAL_SOURCE_DIR) + "/data/ships.toml");
  // The path starts at the source directory fixed at build time, so the test needs that tree to be
  // present when it runs.
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file, BuiltinShipsText());
}

// MaxMines and MultifireFireEnergy have no counterpart that Stats copies, so they must stay at
// zero. The javelin is used because its bomb bounce, single fire and bomb cooldown are all set,
// which shows they are carried over and not just defaults.
TEST(Ships, StatsCarryTheHullAndLeaveFallbacksAtZero) {
  const Ship jav = BuiltinShips().Ships.at("javelin");
  const sim::ShipStats st = jav.Stats();
  EXPECT_EQ(st.MaxThrust, 480);
  EXPECT_EQ(st.BombCooldown, 0.7);
  EXPECT_TRUE(st.SingleFire);
  EXPECT_EQ(st.BombBounces, 1);
  EXPECT_EQ(st.AfterburnerEnergy, 1200);
  EXPECT_EQ(st.MaxMines, 0);
  EXPECT_EQ(st.MultifireFireEnergy, 0);
  EXPECT_EQ(BuiltinShips().Ships.at("warbird").Stats().BombCooldown, 0);  // 1.5 s fallback applies
}

// An integer passes where a real is wanted, but neither a real for an integer nor an integer for a
// bool does. Unknown keys and missing tables are no error, while a known key with a wrong type or
// a non-finite number fails the whole document.
TEST(Ships, DecodeAcceptsAndRejects) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  } cases[] = {
      {"integer for a real", "[ships.a]\nmax_speed = 400\n", true},
      {"unknown keys and tables ignored", "[ships.a]\nwingspan = 3\n[other]\nx = 1\n", true},
      {"empty document", "", true},
      {"string for a real", "[ships.a]\nmax_speed = \"fast\"\n", false},
      {"real for an integer", "[ships.a]\nbullet_bounces = 1.5\n", false},
      {"integer for a bool", "[ships.a]\nsingle_fire = 1\n", false},
      {"number for the name", "[ships.a]\nname = 3\n", false},
      {"infinite turn rate", "[ships.a]\nrotation_speed = inf\n", false},
      {"nan speed", "[ships.a]\nmax_speed = nan\n", false},
      {"hull that is not a table", "[ships]\na = 3\n", false},
      {"ships that is not a table", "ships = 3\n", false},
      {"syntax error", "[ships.a\nmax_speed = 1\n", false},
  };
  for (const Case& c : cases) {
    base::Result<Ships> r = DecodeShips(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.name << (r.ok() ? "" : ": " + r.error().Text());
  }
  base::Result<Ships> r = DecodeShips("[ships.a]\nmax_speed = 400\nradius = 2.5\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Ships.at("a").MaxSpeed, 400.0);
  EXPECT_EQ(r->Ships.at("a").Radius, 2.5);
  // The whole message is compared, so its wording, the dotted path down to the key and the
  // spelling +Inf are all fixed here.
  EXPECT_EQ(DecodeShips("[ships.a]\nrotation_speed = inf\n").error().Text(),
            "toml: ships.a.rotation_speed: want a finite number, got +Inf");
  EXPECT_EQ(DecodeShips("[ships.a]\nmax_speed = \"fast\"\n").error().Text(),
            "toml: ships.a.max_speed: want a number, got string");
}

TEST(Rules, BuiltinCopyHoldsTheRulesTables) {
  GameRules want;
  // By position: exp max 5, money base 100, money max 1000, exp floor 50, bot start exp 50, test
  // grant 1000, mode prize 500.
  want.Economy = {5, 100, 1000, 50, 50, 1000, 500};
  want.Prices = {300, 4000, 0.6, 2500, 1500,
                 {{"Gun", {400, 4000}}, {"Bomb", {400, 4000}}, {"Engine", {300, 3200}},
                  {"Power", {300, 3600}}, {"Armor", {250, 3200}}, {"Equipment", {150, 1400}}}};
  want.Bots = {0.15, 0.12, 1.0, 1.0, 3.0, 120, 0.10};
  base::Result<GameRules> got = DecodeGame(BuiltinGameText());
  ASSERT_TRUE(got.ok()) << got.error().Text();
  EXPECT_EQ(*got, want);
  EXPECT_EQ(BuiltinGame(), want);
  base::Result<std::string> file = base::ReadFile(std::string(VEXAL_SOURCE_DIR) + "/data/game.toml");
  ASSERT_TRUE(file.ok());
  EXPECT_EQ(*file, BuiltinGameText());
  // ToRewards passes the floor second although Economy declares it fourth. Four differing values
  // (5, 50, 100, 1000) make any swap between them show up.
  const sim::Rewards rw = want.Economy.ToRewards();
  EXPECT_EQ(rw.ExpMax, 5);
  EXPECT_EQ(rw.ExpFloor, 50);
  EXPECT_EQ(rw.MoneyBase, 100);
  EXPECT_EQ(rw.MoneyMax, 1000);
}

// Builds the expected pair with int64_t members. A braced pair can't be written straight into
// EXPECT_EQ, since the macro would split its arguments at the comma.
std::pair<int64_t, int64_t> band(int64_t lo, int64_t hi) { return {lo, hi}; }

TEST(Rules, Bands) {
  const Prices p = BuiltinGame().Prices;
  EXPECT_EQ(p.Band("Engine"), band(300, 3200));
  // The built-in band of "Gun" starts at 400, so a floor of 300 shows that "gun" missed it and got
  // the default band.
  EXPECT_EQ(p.Band("gun"), band(300, 4000));  // names are case-sensitive
  // A list with one number decodes without error but isn't a usable band, so the lookup falls back
  // to min_price and max_price, here (1, 2).
  base::Result<GameRules> odd = DecodeGame("[prices]\nmin_price = 1\nmax_price = 2\n[prices.bands]\nGun = [400]\n");
  ASSERT_TRUE(odd.ok());
  EXPECT_EQ(odd->Prices.Band("Gun"), band(1, 2));
}

TEST(Rules, DecodeAcceptsAndRejects) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  } cases[] = {
      {"integer for a real", "[economy]\nexp_max = 5\n", true},
      {"whole tables left out", "[bots]\ntier_step = 0.5\n", true},
      {"unknown key", "[economy]\nbonus = 7\n", true},
      {"real for an integer", "[economy]\ntest_grant = 10.5\n", false},
      {"band of strings", "[prices.bands]\nGun = [\"a\", \"b\"]\n", false},
      {"band that is not a list", "[prices.bands]\nGun = 4\n", false},
      {"economy not a table", "economy = 1\n", false},
      {"nan", "[bots]\nidle_grace = nan\n", false},
  };
  for (const Case& c : cases) {
    base::Result<GameRules> r = DecodeGame(c.text);
    EXPECT_EQ(r.ok(), c.ok) << c.name << (r.ok() ? "" : ": " + r.error().Text());
  }
  // Keys left out of a table that is present keep the member's default, so MoneyBase stays 0.
  base::Result<GameRules> r = DecodeGame("[economy]\nexp_max = 5\n");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->Economy.ExpMax, 5.0);
  EXPECT_EQ(r->Economy.MoneyBase, 0);
}

// Goes through real files in the test's temporary directory. A missing file must come back as a
// failed result from both loaders, not as empty rules.
TEST(Load, FromFiles) {
  const std::string dir = ::testing::TempDir() + "/config_load";
  ASSERT_TRUE(base::MakeDirs(dir).ok());
  ASSERT_TRUE(base::WriteFile(dir + "/ships.toml", "[ships.x]\nname = \"X\"\nradius = 12\n").ok());
  ASSERT_TRUE(base::WriteFile(dir + "/game.toml", "[economy]\nmoney_max = 7\n").ok());
  base::Result<Ships> s = LoadShips(dir + "/ships.toml");
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s->Ships.at("x").Radius, 12);
  base::Result<GameRules> g = LoadGame(dir + "/game.toml");
  ASSERT_TRUE(g.ok());
  EXPECT_EQ(g->Economy.MoneyMax, 7);
  EXPECT_FALSE(LoadShips(dir + "/missing.toml").ok());
  EXPECT_FALSE(LoadGame(dir + "/missing.toml").ok());
}

}  // namespace
}  // namespace config
