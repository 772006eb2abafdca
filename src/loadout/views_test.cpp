/*
 * Checks the pricing, Signature, ladder and stat functions against the built-in catalog and rules,
 * with the expected numbers as literals. Tests that need other rules change a copy, so the shared
 * rules() value stays the same. Some tests use bare indices such as 0, 1 or 6, which hold only
 * while the catalog keeps the order that GoldenCatalog pins.
 */
#include "loadout/views.h"

#include <gtest/gtest.h>

#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::catalog;
using testing::indexOf;

const config::GameRules& rules() {
  static const config::GameRules r = config::BuiltinGame();
  return r;
}

// The built-in catalog as menus and server see it, with the built-in rules.
TEST(Views, GoldenCatalog) {
  struct Row {
    const char* cat;
    const char* name;
    int64_t price, sell;
  };
  // Rows of one category stand in catalog order, since a row's index is the count of rows before
  // it in its category. Sell is 0.6 of the price rounded to tens: 3010 gives 1806, so 1810.
  static const Row golden[] = {
      {"Gun", "Pea Shooter", 0, 0},           {"Gun", "Beam Array", 400, 240},
      {"Gun", "Shredder", 1000, 600},         {"Gun", "Gamma Ray", 1700, 1020},
      {"Gun", "Gauss Cannon", 1930, 1160},    {"Gun", "Phaser", 2100, 1260},
      {"Gun", "Disruptor", 2570, 1540},       {"Gun", "Neutron Gun", 3010, 1810},
      {"Gun", "Arcfire Array", 3020, 1810},   {"Gun", "Plasma Beam", 3370, 2020},
      {"Gun", "Dual Laser", 4000, 2400},      {"Gun", "Mass Driver", 1560, 940},
      {"Gun", "Sharppinger", 2050, 1230},     {"Gun", "Proton Beam", 3320, 1990},
      {"Gun", "Positron Gun", 3520, 2110},
      {"Bomb", "Salvo", 400, 240},            {"Bomb", "Impact Bomb", 0, 0},
      {"Bomb", "String of Pearls", 1030, 620}, {"Bomb", "Harpy Missile", 1180, 710},
      {"Bomb", "HE Missile", 1570, 940},      {"Bomb", "Photon Bolt", 1890, 1130},
      {"Bomb", "Falcon Missile", 1940, 1160}, {"Bomb", "Cluster Bomb", 2130, 1280},
      {"Bomb", "Space Mines", 2970, 1780},    {"Bomb", "Reaper", 3390, 2030},
      {"Bomb", "Phoenix Missile", 1880, 1130}, {"Bomb", "TacNuke", 4000, 2400},
      {"Engine", "Asgard Engine", 0, 0},      {"Engine", "Retro Rockets", 300, 180},
      {"Engine", "H2 RamScoop", 870, 520},    {"Engine", "IceFire", 870, 520},
      {"Engine", "Reflection Drive", 870, 520}, {"Engine", "Ion Drive", 1100, 660},
      {"Engine", "Carnot Engine", 1150, 690}, {"Engine", "Nuclear Booster", 1320, 790},
      {"Engine", "Overthruster", 1660, 1000}, {"Engine", "Semiwarp Burners", 640, 380},
      {"Engine", "Flash Drive", 1780, 1070},  {"Engine", "Omega Drive", 3200, 1920},
      {"Engine", "Baryon Injector", 32000, 19200},
      {"Power", "Aux. Alternator", 300, 180}, {"Power", "Fusion Reactor", 0, 0},
      {"Power", "Resonance Sphere", 1580, 950}, {"Power", "ESPER System", 1740, 1040},
      {"Power", "Compression Core", 1880, 1130}, {"Power", "Tokamak", 1880, 1130},
      {"Power", "Quantum Reactor", 1930, 1160}, {"Power", "Ampere Imploder", 2980, 1790},
      {"Power", "ZPM", 3190, 1910},           {"Power", "Mezon Capacitor", 3600, 2160},
      {"Power", "Temporal Core", 36000, 21600},
      {"Armor", "Molecular Cover", 250, 150}, {"Armor", "Faraday Shield", 580, 350},
      {"Armor", "Metaphasic Armor", 800, 480}, {"Armor", "Ablative Armor", 0, 0},
      {"Armor", "Shock Matrix", 1620, 970},   {"Armor", "Glow Cover", 2300, 1380},
      {"Armor", "Radiating Coils", 1420, 850}, {"Armor", "Solid Neutronium", 3200, 1920},
      {"Armor", "Adamantine Shell", 32000, 19200},
      {"Equipment", "Maneuvering Fins", 150, 90}, {"Equipment", "Shrap Multiplier", 230, 140},
      {"Equipment", "Energy Scanner", 320, 190}, {"Equipment", "Power Strip", 400, 240},
      {"Equipment", "Prismatic Core", 400, 240}, {"Equipment", "Maxwell Infusers", 980, 590},
      {"Equipment", "System Optimizer", 1400, 840},
  };
  std::map<std::string, int64_t> next;
  size_t total = 0;
  for (const Row& r : golden) {
    const int64_t i = next[r.cat]++;
    const auto& list = catalog().Items(r.cat);
    // ASSERT ends the test here, before the lookup below could read past the end of the list.
    ASSERT_LT(static_cast<size_t>(i), list.size()) << r.name;
    EXPECT_EQ(list[static_cast<size_t>(i)].Name, r.name) << r.cat << " " << i;
    EXPECT_EQ(PriceOf(rules(), catalog(), r.cat, i), r.price) << r.name;
    EXPECT_EQ(SellValueOf(rules(), catalog(), r.cat, i), r.sell) << r.name;
    total++;
  }
  EXPECT_EQ(total, 67u);
  // Catches an item added to one of these categories without a row in the table.
  for (const auto& [cat, n] : next) EXPECT_EQ(catalog().Items(cat).size(), static_cast<size_t>(n)) << cat;
}

TEST(Views, BandsAndTrades) {
  const int64_t pea = indexOf("Gun", "Pea Shooter"), gamma = indexOf("Gun", "Gamma Ray"),
                beam = indexOf("Gun", "Beam Array"), dual = indexOf("Gun", "Dual Laser");
  EXPECT_EQ(NetCostOf(rules(), catalog(), "Gun", gamma, pea, true), 1700);
  // Trading down gives money back: 400 - 1020 is -620.
  EXPECT_EQ(NetCostOf(rules(), catalog(), "Gun", beam, gamma, true), 400 - 1020);
  // Buying the item already held still trades it in: 1700 - 1020 is 680.
  EXPECT_EQ(NetCostOf(rules(), catalog(), "Gun", gamma, gamma, true), 680);
  EXPECT_EQ(NetCostOf(rules(), catalog(), "Gun", gamma, 99, false), 1700);
  EXPECT_EQ(PriceOf(rules(), catalog(), "Gun", 99), 0);
  EXPECT_EQ(SellValueOf(rules(), catalog(), "Gun", -1), 0);
  // A band of one or three numbers falls back to the default band; names match exactly.
  for (const std::vector<int64_t>& band : {std::vector<int64_t>{400}, std::vector<int64_t>{1, 2, 3}}) {
    config::GameRules r = rules();
    r.Prices.Bands["Gun"] = band;
    // The Beam Array shows which band is in force: 300 under the default one, 400 under the
    // built-in Gun band. The Dual Laser costs 4000 under both.
    EXPECT_EQ(PriceOf(r, catalog(), "Gun", beam), 300);
    EXPECT_EQ(PriceOf(r, catalog(), "Gun", dual), 4000);
  }
  config::GameRules r = rules();
  r.Prices.SellFrac = 0.5;
  EXPECT_EQ(SellValueOf(r, catalog(), "Gun", gamma), 850);
  r.Prices.SellFrac = 0.55;  // 1700 x 0.55 = 935: halves go up
  EXPECT_EQ(SellValueOf(r, catalog(), "Gun", gamma), 940);
}

TEST(Views, HullsAndPrices) {
  // The last two rows take the fallback: matching is case-sensitive, so "Shark" is as unknown as
  // the empty key and gives 1.
  const std::pair<const char*, int64_t> ids[] = {{"warbird", 1}, {"javelin", 2},   {"spider", 3},
                                                 {"leviathan", 4}, {"terrier", 5}, {"weasel", 6},
                                                 {"lancaster", 7}, {"shark", 8},   {"Shark", 1},
                                                 {"", 1}};
  for (const auto& [key, id] : ids) EXPECT_EQ(ShipID(key), id) << key;
  // The javelin stands twice, at positions 1 and 2; the first match counts, giving 2500 + 1 x 1500
  // = 4000 and not 5500.
  std::vector<Loadout> roster(3);
  roster[0].HullType = "warbird";
  roster[1].HullType = "javelin";
  roster[2].HullType = "javelin";
  EXPECT_EQ(ShipPriceOf(rules(), roster, "warbird"), 2500);
  EXPECT_EQ(ShipPriceOf(rules(), roster, "javelin"), 4000);
  EXPECT_EQ(ShipPriceOf(rules(), roster, "shark"), 2500);
  config::GameRules r = rules();
  // Adding the base price to this step would overflow int64; the sum has to stop at INT64_MAX
  // instead.
  r.Prices.ShipPriceStep = INT64_MAX;
  EXPECT_EQ(ShipPriceOf(r, roster, "javelin"), INT64_MAX);
}

TEST(Views, SignatureRule) {
  // The Mass Driver is a Signature item; Bomb 1 is the Impact Bomb, the stock item.
  const ItemSet set = {{"Gun", indexOf("Gun", "Mass Driver")}, {"Bomb", 1}};
  const SigBlock zpm = SignatureBlockIn(catalog(), set, "Power", indexOf("Power", "ZPM"));
  EXPECT_TRUE(zpm.Blocked);
  EXPECT_EQ(zpm.Blocker, "Mass Driver");
  // The Positron Gun would take the Mass Driver's own slot, and a slot's current item is no
  // blocker.
  EXPECT_FALSE(SignatureBlockIn(catalog(), set, "Gun", indexOf("Gun", "Positron Gun")).Blocked);
  EXPECT_FALSE(SignatureBlockIn(catalog(), set, "Power", indexOf("Power", "Tokamak")).Blocked);
  // Index 99 names no item, which is reported as unblocked rather than as an error.
  EXPECT_FALSE(SignatureBlockIn(catalog(), set, "Power", 99).Blocked);
  // An out-of-range entry blocks nothing.
  EXPECT_FALSE(SignatureBlockIn(catalog(), {{"Gun", 99}}, "Power", indexOf("Power", "ZPM")).Blocked);
}

TEST(Views, LaddersAndGearPower) {
  const std::vector<int64_t> bombs = botLadder(catalog(), "Bomb", 1);
  ASSERT_FALSE(bombs.empty());
  EXPECT_EQ(bombs.front(), indexOf("Bomb", "Impact Bomb"));
  EXPECT_EQ(std::count(bombs.begin(), bombs.end(), indexOf("Bomb", "Salvo")), 0);
  // Equipment has no stock item to cut at, so the allowed list comes back whole.
  EXPECT_EQ(botLadder(catalog(), "Equipment", 1), catalog().AllowedIndices("Equipment", 1));
  // Hull 8 may not carry the Asgard Engine, the stock item, so nothing is cut and its ladder opens
  // with the first engine it may carry.
  EXPECT_EQ(botLadder(catalog(), "Engine", 8).front(), indexOf("Engine", "Retro Rockets"));

  const std::vector<int64_t> armor = botLadder(catalog(), "Armor", 1);
  // Gun 0, Engine 0 and Power 1 are stock items at position 0, while Bomb and Armor sit at the top
  // at 1: the mean is 2 / 5 = 0.4.
  ItemSet set = {{"Gun", 0}, {"Engine", 0}, {"Power", 1}, {"Bomb", bombs.back()}, {"Armor", armor.back()}};
  EXPECT_DOUBLE_EQ(GearPower(&catalog(), 1, &set), 0.4);
  set["Equipment"] = 6;
  EXPECT_DOUBLE_EQ(GearPower(&catalog(), 1, &set), 0.4);
  set["Bomb"] = indexOf("Bomb", "Salvo");  // off the ladder: not counted
  // Four categories count now, and one is at the top: 1 / 4 = 0.25. Counted as 0, Salvo would have
  // given 0.2.
  EXPECT_DOUBLE_EQ(GearPower(&catalog(), 1, &set), 0.25);
  EXPECT_EQ(GearPower(nullptr, 1, &set), 0);
  EXPECT_EQ(GearPower(&catalog(), 1, nullptr), 0);
  const ItemSet empty;
  EXPECT_EQ(GearPower(&catalog(), 1, &empty), 0);
}

TEST(Views, ResolveBase) {
  BaseDef base;
  base.Stats.MaxSpeed = 400;
  base.Stats.FireCooldown = 0.25;
  base.Gun = 1;
  base.Bomb = 1;
  const ItemSet set = {{"Engine", indexOf("Engine", "Asgard Engine")}, {"Gun", indexOf("Gun", "Gamma Ray")},
                       {"Armor", 99}};
  const items::Resolved r = ResolveBase(catalog(), set, base);
  // The set's valid entries turn a base speed of 400 into 146.4 and a base Gun of 1 into 2;
  // without a Bomb entry, Bomb stays at 1.
  EXPECT_DOUBLE_EQ(r.Stats.MaxSpeed, 146.4);
  EXPECT_EQ(r.Gun, 2);
  EXPECT_EQ(r.Bomb, 1);
  EXPECT_EQ(r.Damage, items::baseDamage);  // the armour index is out of range
}

}  // namespace
}  // namespace loadout
