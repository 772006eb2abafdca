/*
 * Exercises credit trades and the pilot log through a real manager: items and hulls bought and
 * sold, refusals, awards, deaths and the log's size limit. Each test builds its own Fixture, sets
 * the player's credits directly, calls the manager, then checks credits, item sets and log entries
 * together. Bots go through the same calls to show that they change items but have neither credits
 * nor a log. Steps within a test build on each other, so their order matters.
 */
#include <gtest/gtest.h>

#include "base/files.h"
#include "loadout/manager.h"
#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::catalog;
using testing::Fixture;
using testing::indexOf;

// Covers the net price in both directions, then what selling pays.
TEST(Economy, ItemTrades) {
  Fixture f;
  sim::Ship& s = *f.player;
  pilot& p = *f.m.pp();
  const int64_t gamma = indexOf("Gun", "Gamma Ray"), beam = indexOf("Gun", "Beam Array");
  struct Step {
    int64_t money, index;
    bool ok;
    int64_t after;
  };
  // Pea Shooter (free) for Gamma Ray: the full price. Exactly enough credits reach 0.
  const Step steps[] = {
      {1699, gamma, false, 1699},
      {1700, gamma, true, 0},
      {679, gamma, false, 679},  // the fitted item again: 1,700 less its own 1,020
      {680, gamma, true, 0},
      {0, beam, true, 620},  // 400 less Gamma Ray's 1,020 pays out
  };
  // Credits are set afresh for each step, but the fitted gun carries over. The third and fourth
  // rows therefore price Gamma Ray against the Gamma Ray bought in the second.
  for (const Step& st : steps) {
    p.money = st.money;
    EXPECT_EQ(f.m.BuyItem(s, "Gun", st.index), st.ok) << st.money;
    EXPECT_EQ(p.money, st.after) << st.money;
  }
  EXPECT_EQ(f.m.LoadoutFor(s).at("Gun"), beam);
  // The ship's live statistics must equal a fresh resolve of its base and items, so five trades in
  // a row have left nothing behind.
  EXPECT_EQ(s.Stats, ResolveBase(catalog(), f.m.LoadoutFor(s), f.m.shipBase.at(s.ID).pub()).Stats);

  // Selling pays the sell value and empties the slot; the stock item pays 0.
  f.m.SellItem(s, "Gun");
  // The last trade left 620 credits, and the Beam Array bought for 400 sells for 240.
  EXPECT_EQ(p.money, 620 + 240);
  EXPECT_EQ(f.m.LoadoutFor(s).count("Gun"), 0u);
  f.m.SellItem(s, "Armor");
  EXPECT_EQ(p.money, 860);
  EXPECT_EQ(f.m.LoadoutFor(s).count("Armor"), 0u);
}

// Stock sets leave Equipment empty, so this sale finds nothing to remove and must return before
// the save.
TEST(Economy, SellingAnEmptySlotNeitherPaysNorSaves) {
  Fixture f;
  f.m.SellItem(*f.player, "Equipment");
  EXPECT_EQ(f.m.pp()->money, 0);
  ASSERT_TRUE(f.settle().ok());
  EXPECT_FALSE(base::FileExists(f.config.save()));
  // A trade does save.
  f.m.SellItem(*f.player, "Gun");
  ASSERT_TRUE(f.settle().ok());
  EXPECT_TRUE(base::FileExists(f.config.save()));
}

TEST(Economy, BotsTradeWithoutCredits) {
  Fixture f;
  EXPECT_TRUE(f.m.BuyItem(*f.bot, "Gun", indexOf("Gun", "Gamma Ray")));
  EXPECT_EQ(f.m.LoadoutFor(*f.bot).at("Gun"), indexOf("Gun", "Gamma Ray"));
  f.m.SellItem(*f.bot, "Gun");
  EXPECT_EQ(f.m.LoadoutFor(*f.bot).count("Gun"), 0u);
  // The player's credits are checked here to show that a bot's trade isn't charged to the local
  // pilot either.
  EXPECT_EQ(f.m.pp()->money, 0);
}

TEST(Economy, SignatureBlockRefusesAPurchase) {
  Fixture f;
  // With a million credits, a refusal below can only come from the Signature rule and not from the
  // price.
  f.m.pp()->money = 1000000;
  ASSERT_TRUE(f.m.BuyItem(*f.player, "Gun", indexOf("Gun", "Mass Driver")));
  const int64_t left = f.m.pp()->money;
  EXPECT_FALSE(f.m.BuyItem(*f.player, "Power", indexOf("Power", "ZPM")));
  EXPECT_EQ(f.m.pp()->money, left);
  // The refused purchase must also leave the stock reactor in its slot.
  EXPECT_EQ(f.m.LoadoutFor(*f.player).at("Power"), indexOf("Power", "Fusion Reactor"));
  // Another Signature gun may replace it in its own slot.
  EXPECT_TRUE(f.m.BuyItem(*f.player, "Gun", indexOf("Gun", "Positron Gun")));
}

TEST(Economy, Hulls) {
  Fixture f;
  pilot& p = *f.m.pp();
  EXPECT_EQ(f.m.ShipPrice("javelin"), 4000);
  // A hull key that is not in the roster still gets a price.
  EXPECT_EQ(f.m.ShipPrice("nothing"), 2500);
  // One credit short of the price is refused; the exact price is accepted and leaves 0.
  p.money = 3999;
  EXPECT_FALSE(f.m.BuyShipFor(*f.player, "javelin"));
  p.money = 4000;
  EXPECT_TRUE(f.m.BuyShipFor(*f.player, "javelin"));
  EXPECT_EQ(p.money, 0);
  EXPECT_TRUE(f.m.OwnsHullFor(*f.player, "javelin"));
  EXPECT_EQ(f.player->HullType, "warbird");  // bought, not flown
  EXPECT_TRUE(f.m.BuyShipFor(*f.player, "javelin"));  // owned: free
  // A bot has no pilot record to hold an owned hull, so the purchase fails whatever the price.
  EXPECT_FALSE(f.m.BuyShipFor(*f.bot, "javelin"));
}

TEST(Economy, AwardsAndTheLog) {
  Fixture f;
  sim::Ship& s = *f.player;
  pilot& p = *f.m.pp();
  // A loaded log that holds sessions 1 to 3: this run is session 4, for every entry.
  p.pilotLog = {LogEntry{.When = "x", .Session = 3, .Victim = {}}, LogEntry{.When = "y", .Session = 1, .Victim = {}}};
  // Taken in whole seconds from the same clock as the entries' Unix field, so an entry stamped
  // within the same second still passes the check below.
  const int64_t before = std::time(nullptr);
  f.m.AwardKillTo(s, 150, 12, "Vega");
  f.m.RecordDeath(s, "Mauler");
  f.m.AwardPrizeTo(s, 0, "Free-for-all");  // nothing
  f.m.AwardPrizeTo(s, 500, "Free-for-all");
  f.m.GiveTestGrantTo(s);
  // The 1,000 is the testing grant, which reaches the balance but not the log.
  EXPECT_EQ(p.money, 150 + 500 + 1000);
  // Two loaded entries plus the kill, the death and the second prize; the zero prize and the grant
  // add none.
  ASSERT_EQ(p.pilotLog.size(), 5u);
  const LogEntry& prize = p.pilotLog[0];
  EXPECT_EQ(prize.Victim, "Free-for-all");
  EXPECT_TRUE(prize.Prize);
  EXPECT_EQ(prize.Money, 500);
  // The balance at the time of the entry, 150 + 500, before the grant came in.
  EXPECT_EQ(prize.Credits, 650);
  const LogEntry& death = p.pilotLog[1];
  EXPECT_EQ(death.Victim, "Mauler");
  EXPECT_TRUE(death.Death);
  EXPECT_EQ(death.Money, 0);
  EXPECT_EQ(death.Credits, 150);
  const LogEntry& kill = p.pilotLog[2];
  EXPECT_EQ(kill.Victim, "Vega");
  EXPECT_EQ(kill.Money, 150);
  EXPECT_EQ(kill.Exp, 12);
  EXPECT_EQ(kill.Credits, 150);
  EXPECT_FALSE(kill.Death || kill.Prize);
  // The three new entries sit at the front, ahead of the loaded ones, and share one session.
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(p.pilotLog[static_cast<size_t>(i)].Session, 4);
    EXPECT_GE(p.pilotLog[static_cast<size_t>(i)].Unix, before);
    EXPECT_EQ(p.pilotLog[static_cast<size_t>(i)].When.size(), 8u);
    EXPECT_EQ(p.pilotLog[static_cast<size_t>(i)].When[2], ':');
  }
  // Bots have no credits and no log.
  f.m.AwardKillTo(*f.bot, 150, 12, "You");
  f.m.RecordDeath(*f.bot, "You");
  EXPECT_EQ(p.pilotLog.size(), 5u);
}

TEST(Economy, LogKeepsTheNewest500) {
  Fixture f;
  pilot& p = *f.m.pp();
  // The log starts exactly at its limit, so a single new entry must push one out.
  p.pilotLog.assign(500, LogEntry{.When = "old", .Victim = "old"});
  p.pilotLog.back().Victim = "oldest";
  f.m.SetLocalSave(false);
  f.m.AwardKillTo(*f.player, 1, 1, "new");
  ASSERT_EQ(p.pilotLog.size(), 500u);
  EXPECT_EQ(p.pilotLog.front().Victim, "new");
  // The entry marked "oldest" was last and is the one dropped.
  EXPECT_EQ(p.pilotLog.back().Victim, "old");
  // None of the filler entries carries a session above 0, so this run becomes session 1.
  EXPECT_EQ(p.session, 1);
}

}  // namespace
}  // namespace loadout
