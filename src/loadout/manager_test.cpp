/*
 * Checks how ships are equipped: what a human or a bot carries on a hull, how that changes with
 * hull swaps, resets, removal and bot tiers, and what goes out as wire state. Most tests start
 * from a fresh Fixture, a world of one player and two bots, so nothing carries over between them.
 * A test usually edits an item set through the reference that LoadoutFor returns, calls a method
 * such as SetShipType or Recompute, and then compares the ship with shipBase and the pilot record.
 * Random results are checked by copying m.rng beforehand and replaying the same draws on the copy.
 */
#include "loadout/manager.h"

#include <gtest/gtest.h>

#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::catalog;
using testing::Fixture;
using testing::indexOf;
using testing::newShip;
using testing::stockSet;


TEST(Manager, NewEquipsTheShipsOfTheWorld) {
  Fixture f;
  EXPECT_TRUE(f.m.localSave);
  ASSERT_NE(f.m.pp(), nullptr);
  EXPECT_EQ(f.m.pp()->ownedHulls, std::set<std::string>{"warbird"});
  EXPECT_EQ(f.m.pp()->money, 0);
  EXPECT_EQ(f.m.pp()->loadouts.at("warbird"), stockSet());
  EXPECT_TRUE(f.m.OwnsHullFor(*f.player, "warbird"));
  EXPECT_FALSE(f.m.OwnsHullFor(*f.player, "shark"));
  // The bot flies a javelin and still does not own it: ownership is read from pilot records, which
  // bots lack.
  EXPECT_FALSE(f.m.OwnsHullFor(*f.bot, "javelin"));
  // The stock items on the warbird: Asgard's cruise speed, Ablative's damage table.
  EXPECT_DOUBLE_EQ(f.player->Stats.MaxSpeed, 146.4);
  EXPECT_EQ(f.player->BulletDamageLevel, 180);
  EXPECT_EQ(f.player->BombDamageLevel, 627);
  EXPECT_EQ(f.player->Stats.BulletBounces, -1);  // Pea Shooter bounces without limit
  EXPECT_EQ(f.player->Energy, f.player->Stats.MaxEnergy);
  EXPECT_EQ(f.player->GunLevel, 1);  // the Pea Shooter's level over the base 2
  EXPECT_EQ(f.m.shipBase.at(f.player->ID).gun, 2);
  // Bots: no pilot record, one item set, a progress record, gear for their tier.
  EXPECT_FALSE(f.m.IsHuman(*f.bot));
  EXPECT_EQ(f.m.botProg.count(f.bot->ID), 1u);
  EXPECT_EQ(f.m.LoadoutFor(*f.bot).size(), 6u);
  EXPECT_EQ(f.bot->Energy, f.bot->Stats.MaxEnergy);
  EXPECT_EQ(f.m.BotCount(), 2);
}

TEST(Manager, StockItemsFollowTheHull) {
  Fixture f("shark");
  // The shark may not carry the Asgard Engine: the weakest engine it may carry instead.
  ItemSet want = stockSet();
  want["Engine"] = indexOf("Engine", "Retro Rockets");
  EXPECT_EQ(f.m.LoadoutFor(*f.player), want);
  // Equipment gets no stock item; its key is absent rather than set to index 0.
  EXPECT_EQ(f.m.stockItems(*f.player).count("Equipment"), 0u);
  // An unknown hull key counts as hull 1.
  f.player->HullType = "mystery";
  EXPECT_EQ(f.m.stockItems(*f.player), stockSet());
}

TEST(Manager, HullChanges) {
  Fixture f;
  sim::Ship& s = *f.player;
  // Two hulls, two independent item sets.
  f.m.LoadoutFor(s)["Gun"] = indexOf("Gun", "Gamma Ray");
  f.m.SetShipType(s, *f.find("javelin"));
  EXPECT_EQ(s.Name, "Javelin");
  EXPECT_EQ(f.m.LoadoutFor(s), stockSet());
  // shipBase takes the hull's plain figures, before any item changes them; s.Stats is where the
  // items show.
  EXPECT_EQ(f.m.shipBase.at(s.ID).stats, f.find("javelin")->Stats);
  EXPECT_EQ(f.m.shipBase.at(s.ID).gun, 2);  // base levels stay
  EXPECT_EQ(f.m.shipBase.at(s.ID).bomb, 2);
  EXPECT_EQ(f.m.shipBase.at(s.ID).prox, 1);
  f.m.SetShipType(s, *f.find("warbird"));
  EXPECT_EQ(f.m.LoadoutFor(s).at("Gun"), indexOf("Gun", "Gamma Ray"));

  // A set that the new hull cannot carry: the player gets the weakest legal item.
  f.m.pp()->loadouts["weasel"] = {{"Gun", indexOf("Gun", "Shredder")}, {"Bomb", indexOf("Bomb", "Space Mines")}};
  f.m.SetShipType(s, *f.find("weasel"));
  // 6 is the weasel's hull id, and the allowed indices begin with the weakest item.
  EXPECT_EQ(f.m.LoadoutFor(s).at("Gun"), catalog().AllowedIndices("Gun", 6).front());
  EXPECT_EQ(f.m.LoadoutFor(s).at("Bomb"), catalog().AllowedIndices("Bomb", 6).front());
  EXPECT_EQ(s.Energy, s.Stats.MaxEnergy);
}

TEST(Manager, BotHullChangePicksARandomLegalItem) {
  Fixture f;
  sim::Ship& b = *f.bot;
  // A bot has a single set that goes with it from hull to hull, so after the switch these same two
  // slots are checked against the weasel.
  f.m.LoadoutFor(b) = {{"Gun", indexOf("Gun", "Shredder")}, {"Bomb", indexOf("Bomb", "Salvo")}};
  // The copy must be taken before the switch: both generators then start from one state, and the
  // copy can predict the pick.
  base::Rand twin = f.m.rng;
  f.m.SetShipType(b, *f.find("weasel"));
  const std::vector<int64_t> guns = catalog().AllowedIndices("Gun", 6);
  const int64_t pick = twin.Intn(static_cast<int64_t>(guns.size()));
  EXPECT_EQ(f.m.LoadoutFor(b).at("Gun"), guns[static_cast<size_t>(pick)]);
  EXPECT_EQ(f.m.LoadoutFor(b).at("Bomb"), indexOf("Bomb", "Salvo"));  // legal: unchanged, no draw
  // Equal next values prove that the switch used up exactly one draw, the gun's. A second draw for
  // the legal bomb would put the two generators out of step.
  EXPECT_EQ(f.m.rng.Uint64(), twin.Uint64());
}

TEST(Manager, SlotWithoutLegalItemIsEmptied) {
  // The one item is allowed on hull 1, the warbird, and nowhere else. On the shark the list of
  // legal items is therefore empty, and the slot has to go because there is nothing to pick.
  const items::Catalog c = items::LoadFrom(
      R"({"items":[{"name":"Lone","types":{"Armor":1},"properties":{"bombdamage":-10},"ships_allowed":[1]}]})");
  sim::World w;
  w.Rng.emplace(1);
  Loadout warbird{"Warbird", {}, "warbird", 1}, shark{"Shark", {}, "shark", 1};
  sim::Ship& s = w.AddShip(newShip(warbird, true, "B"));
  Manager m = New(w, s, c, base::Rand(99));
  m.LoadoutFor(s)["Armor"] = 0;
  m.SetShipType(s, shark);
  EXPECT_TRUE(m.LoadoutFor(s).empty());
}

// The server's check is the clients' function on the ship's own set.
TEST(Manager, SignatureBlock) {
  Fixture f;
  // Replaces the bot's whole set, so the Mass Driver is the one item that can block anything.
  f.m.LoadoutFor(*f.bot) = {{"Gun", indexOf("Gun", "Mass Driver")}};
  const SigBlock b = f.m.SignatureBlock(*f.bot, "Power", indexOf("Power", "ZPM"));
  EXPECT_TRUE(b.Blocked);
  EXPECT_EQ(b.Blocker, "Mass Driver");
  // The blocker's own slot is exempt: a new gun would take the Mass Driver's place, not join it.
  EXPECT_FALSE(f.m.SignatureBlock(*f.bot, "Gun", indexOf("Gun", "Positron Gun")).Blocked);
  EXPECT_FALSE(f.m.SignatureBlock(*f.player, "Power", indexOf("Power", "ZPM")).Blocked);
  // The lookup returns a pointer into the manager's own roster, not to a copy. It goes by hull
  // key, which is case sensitive; "Shark" is no key.
  EXPECT_EQ(f.m.LoadoutByHull("shark"), &f.m.Loadouts().back());
  EXPECT_EQ(f.m.LoadoutByHull("Shark"), nullptr);
}

TEST(Manager, EquipShipRespawns) {
  Fixture f;
  f.player->Alive = false;
  f.player->Energy = 1;
  // Drops the events of the setup, so the count below covers just what EquipShip adds.
  f.world.Events.clear();
  f.m.EquipShip(*f.find("spider"));
  EXPECT_TRUE(f.player->Alive);
  EXPECT_EQ(f.player->HullType, "spider");
  EXPECT_EQ(f.player->Energy, f.player->Stats.MaxEnergy);
  ASSERT_EQ(f.world.Events.size(), 1u);
  EXPECT_EQ(f.world.Events[0].Type, sim::EventSpawn);
}

TEST(Manager, AddAndResetHumans) {
  Fixture f;
  // CaptureInitial would fill this in; the test sets it by hand.
  f.m.startHull = "warbird";
  sim::Ship& h = f.m.AddHuman("Ann", 3);
  // Ids continue after the three ships of the fixture.
  EXPECT_EQ(h.ID, 4u);
  EXPECT_EQ(f.world.Ships.back().get(), &h);
  EXPECT_EQ(h.HullType, "warbird");
  EXPECT_EQ(h.Pilot, "Ann");
  EXPECT_EQ(h.Freq, 3);
  EXPECT_EQ(f.m.shipBase.at(h.ID).gun, 2);
  EXPECT_EQ(f.m.shipBase.at(h.ID).bomb, 2);
  EXPECT_EQ(h.BombProx, 1);
  EXPECT_TRUE(f.m.IsHuman(h));
  EXPECT_EQ(f.m.LoadoutFor(h), stockSet());
  EXPECT_EQ(h.Energy, h.Stats.MaxEnergy);

  f.m.pilotOf(h)->money = 500;
  f.m.pilotOf(h)->ownedHulls.insert("spider");
  // Flying the spider adds a second item set to the pilot, which is what gives the size check
  // after the reset something to prove.
  f.m.SetShipType(h, *f.find("spider"));
  h.Exp = 40;
  f.m.ResetHuman(h);
  EXPECT_EQ(h.HullType, "warbird");
  EXPECT_EQ(h.Exp, 0);
  EXPECT_EQ(f.m.pilotOf(h)->money, 0);
  EXPECT_EQ(f.m.pilotOf(h)->ownedHulls, std::set<std::string>{"warbird"});
  EXPECT_EQ(f.m.pilotOf(h)->loadouts.size(), 1u);

  // Without a warbird in the roster a human starts on the first hull; with none, on nothing.
  f.m.SetLoadouts({f.hulls[2]});
  EXPECT_EQ(f.m.AddHuman("Bo", 0).HullType, "spider");
  f.m.SetLoadouts({});
  EXPECT_EQ(f.m.AddHuman("Cy", 0).HullType, "");
  // A ship without a pilot record is not reset.
  f.bot->Exp = 9;
  f.m.ResetHuman(*f.bot);
  EXPECT_EQ(f.bot->Exp, 9);
}

TEST(Manager, RemoveShip) {
  Fixture f;
  sim::Ship stranger;
  // Same id, different object: removeShip goes by the ship itself, so a lookalike removes nothing.
  stranger.ID = f.bot->ID;
  EXPECT_EQ(f.m.removeShip(stranger), nullptr);
  EXPECT_EQ(f.world.Ships.size(), 3u);

  sim::Bullet mine, other;
  mine.Owner = f.bot;
  other.Owner = f.player;
  // Bullets point at their owner. Those of a removed ship must leave with it, or they would refer
  // to a ship that is no longer in the world; the player's shot stays.
  f.world.Bullets = {mine, other, mine};
  const uint64_t id = f.bot->ID;
  // The ship is handed to the caller, which keeps it alive here so that its id can still be read.
  auto gone = f.m.removeShip(*f.bot);
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->ID, id);
  EXPECT_EQ(f.world.Ships.size(), 2u);
  ASSERT_EQ(f.world.Bullets.size(), 1u);
  EXPECT_EQ(f.world.Bullets[0].Owner, f.player);
  // The sum is 0 only if none of the three maps still has an entry under the id.
  EXPECT_EQ(f.m.shipItems.count(id) + f.m.shipBase.count(id) + f.m.botProg.count(id), 0u);
}

TEST(Manager, RecomputeIgnoresBadIndicesAndCapsEnergy) {
  Fixture f;
  sim::Ship& s = *f.player;
  // 99 lies past the end of the gun list and -1 before the start of the armor list; both count as
  // an empty slot. The scanner is valid and must still take effect beside them.
  f.m.LoadoutFor(s) = {{"Gun", 99}, {"Armor", -1}, {"Equipment", indexOf("Equipment", "Energy Scanner")}};
  s.Energy = 1e9;
  f.m.Recompute(s);
  EXPECT_EQ(s.Energy, s.Stats.MaxEnergy);
  // The level without armor; the stock set's Ablative brings it to 180.
  EXPECT_EQ(s.BulletDamageLevel, 200);
  EXPECT_TRUE(s.Loadout.EnergyScanner);
  EXPECT_EQ(s.Stats.BulletBounces, 2);  // no gun fitted: the hull's bounces
  f.m.LoadoutFor(s).erase("Equipment");
  f.m.Recompute(s);
  // The flag is worked out again on each Recompute, so it goes when the item goes.
  EXPECT_FALSE(s.Loadout.EnergyScanner);
}

TEST(Manager, Teams) {
  Fixture f;
  f.m.AddHuman("A", 9);
  f.m.AddHuman("B", 9);
  f.m.SplitTeams();
  std::vector<int64_t> freqs;
  for (auto& s : f.world.Ships) freqs.push_back(s->Freq);
  // Ships are dealt to the two teams in world order, whatever they had before: both humans came in
  // on 9 and end on 1 and 0.
  EXPECT_EQ(freqs, (std::vector<int64_t>{0, 1, 0, 1, 0}));
  base::Rand twin = f.m.rng;
  f.m.ScrambleFreqs();
  // One draw per ship, in world order, giving teams 0 to 7. Extra draws or another order would
  // break the match with the copy.
  for (auto& s : f.world.Ships) EXPECT_EQ(s->Freq, twin.Intn(8));
}

TEST(Manager, KitToTier) {
  Fixture f;
  sim::Ship& b = *f.bot;  // javelin, hull 2
  // Tier 0 is the bottom rung of the ladder in each category.
  f.m.kitToTier(b, 0);
  for (const auto& cat : catalog().Categories()) {
    EXPECT_EQ(f.m.LoadoutFor(b).at(cat), botLadder(catalog(), cat, 2).front()) << cat;
  }
  EXPECT_EQ(b.GunLevel, 1);
  EXPECT_EQ(f.m.botProg.at(b.ID).lastKit, 0);
  f.m.kitToTier(b, 0.25);
  EXPECT_EQ(f.m.shipBase.at(b.ID).gun, 2);
  // A tier above 1 is cut to 1, as lastKit shows below.
  f.m.kitToTier(b, 7);
  EXPECT_EQ(f.m.shipBase.at(b.ID).bomb, 3);
  EXPECT_EQ(f.m.botProg.at(b.ID).lastKit, 1);
  // The gun takes its top rung (a Signature item); every later category steps down to its best
  // plain item.
  const auto guns = botLadder(catalog(), "Gun", 2);
  EXPECT_EQ(f.m.LoadoutFor(b).at("Gun"), guns.back());
  // Guards the premise: with a plain gun on top, nothing would force the later categories down.
  ASSERT_TRUE(catalog().Items("Gun")[static_cast<size_t>(guns.back())].Signature);
  for (const auto& cat : catalog().Categories()) {
    if (cat == "Gun") continue;
    const auto ladder = botLadder(catalog(), cat, 2);
    // Ladders run from weakest to best, so the walk starts at the end. It has no end check and
    // relies on every ladder here holding at least one plain item.
    auto best = ladder.rbegin();
    while (catalog().Items(cat)[static_cast<size_t>(*best)].Signature) ++best;
    EXPECT_EQ(f.m.LoadoutFor(b).at(cat), *best) << cat;
  }
}

TEST(Manager, WireState) {
  Fixture f;
  f.m.pp()->money = 1234;
  f.m.pp()->pilotLog.push_back(LogEntry{.When = "10:00:00", .Victim = "Vega", .Money = 100});
  // Pressure goes out as the bot's heat and raises its target tier: 3 gives 0.12, which is 0.04 a
  // point.
  f.m.botProg.at(f.bot->ID).pressure = 3;
  const State st = f.m.WireStateFor(f.player);
  EXPECT_EQ(st.Money, 1234);
  EXPECT_EQ(st.OwnedHulls, std::vector<std::string>{"warbird"});
  ASSERT_EQ(st.PilotLog.size(), 1u);
  ASSERT_EQ(st.Ships.size(), 3u);
  const ShipState& me = st.Ships[0];
  EXPECT_EQ(me.ID, f.player->ID);
  EXPECT_EQ(me.Items, stockSet());
  EXPECT_EQ(me.Base.Gun, 2);
  // Tier, target and heat belong to bots; for a human they stay 0.
  EXPECT_EQ(me.Tier, 0);
  EXPECT_EQ(me.TierTarget, 0);
  EXPECT_EQ(me.Heat, 0);
  const ShipState& bot = st.Ships[1];
  EXPECT_EQ(bot.ID, f.bot->ID);
  EXPECT_EQ(bot.Heat, 3);
  EXPECT_DOUBLE_EQ(bot.TierTarget, 0.12);  // three kills of pressure, over a stock-geared player
  EXPECT_EQ(bot.Items, f.m.LoadoutFor(*f.bot));
  // A session without a pilot of its own sees only the ships.
  const State none = f.m.WireStateFor(nullptr);
  // The player still has 1234; without a pilot the money keeps its default.
  EXPECT_EQ(none.Money, 0);
  EXPECT_EQ(none.Ships.size(), 3u);
}

}  // namespace
}  // namespace loadout
