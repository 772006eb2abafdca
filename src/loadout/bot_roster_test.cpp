#include <gtest/gtest.h>

#include "loadout/manager.h"
#include "loadout/testing.h"

namespace loadout {
namespace {

using testing::catalog;
using testing::Fixture;

std::vector<std::string> pilots(const sim::World& w) {
  std::vector<std::string> out;
  for (const auto& s : w.Ships) out.push_back(s->Pilot);
  return out;
}

TEST(BotRoster, AddBotDrawsInOrder) {
  Fixture f;
  base::Rand twin = f.m.rng;
  f.m.AddBot();
  const sim::Ship& b = *f.world.Ships.back();
  const int64_t hull = twin.Intn(8);
  EXPECT_EQ(b.HullType, f.hulls[static_cast<size_t>(hull)].HullType);
  EXPECT_EQ(b.Name, f.hulls[static_cast<size_t>(hull)].Name);
  EXPECT_EQ(b.Pilot, "Rook");  // Vega and Mauler are taken
  // The drawn gun and bomb levels; kitting for the tier replaces both.
  (void)twin.Intn(3);
  (void)twin.Intn(3);
  EXPECT_EQ(b.Freq, twin.Intn(8) + 1);
  EXPECT_EQ(b.Persona, sim::personaTable()[static_cast<size_t>(1 + twin.Intn(6))]);
  EXPECT_TRUE(b.IsBot && b.Alive);
  EXPECT_EQ(b.Energy, b.Stats.MaxEnergy);
  EXPECT_EQ(f.m.botProg.count(b.ID), 1u);
  EXPECT_EQ(f.m.LoadoutFor(b).size(), 6u);
}

TEST(BotRoster, Names) {
  Fixture f;
  f.m.AddBots(18);  // all 20 table names in use
  EXPECT_EQ(f.m.BotCount(), 20);
  f.m.AddBot();
  f.m.AddBot();
  EXPECT_EQ(f.world.Ships[21]->Pilot, "Bot-1");
  EXPECT_EQ(f.world.Ships[22]->Pilot, "Bot-2");
  // A freed table name comes back first; the counter stays.
  sim::Ship* rook = nullptr;
  for (auto& s : f.world.Ships)
    if (s->Pilot == "Rook") rook = s.get();
  ASSERT_NE(rook, nullptr);
  f.m.removeShip(*rook);
  EXPECT_EQ(f.m.nextBotName(), "Rook");
  EXPECT_EQ(f.m.botSeq, 2);
  // A generated name someone already flies under is skipped.
  f.m.AddHuman("Bot-3", 0);
  f.m.AddBot();  // Rook
  f.m.AddBot();
  EXPECT_EQ(f.world.Ships.back()->Pilot, "Bot-4");
}

TEST(BotRoster, LimitsAndRemoval) {
  Fixture f;
  f.m.AddBots(150);
  EXPECT_EQ(f.m.BotCount(), 100);
  f.m.AddHuman("Ann", 0);
  const std::string last = f.world.Ships[f.world.Ships.size() - 2]->Pilot;
  auto gone = f.m.RemoveBot();  // the last bot, not the human behind it
  ASSERT_NE(gone, nullptr);
  EXPECT_EQ(gone->Pilot, last);
  EXPECT_EQ(f.world.Ships.back()->Pilot, "Ann");
  EXPECT_EQ(f.m.botProg.count(gone->ID), 0u);
  while (f.m.RemoveBot() != nullptr) {
  }
  EXPECT_EQ(f.m.BotCount(), 0);
  EXPECT_EQ(pilots(f.world), (std::vector<std::string>{"You", "Ann"}));
  // No roster, no bot.
  f.m.SetLoadouts({});
  f.m.AddBot();
  EXPECT_EQ(f.m.BotCount(), 0);
}

TEST(BotRoster, RandomItemsKeepOneSignatureAndPinPressure) {
  Fixture f;
  f.m.AddBots(30);
  f.m.RandomizeBotItems();
  for (auto& s : f.world.Ships) {
    if (!s->IsBot) continue;
    int sigs = 0;
    for (const auto& [cat, i] : f.m.LoadoutFor(*s)) {
      EXPECT_TRUE(catalog().Items(cat)[static_cast<size_t>(i)].allowed(ShipID(s->HullType)));
      sigs += catalog().Items(cat)[static_cast<size_t>(i)].Signature;
    }
    EXPECT_LE(sigs, 1);
    const botProg& rec = f.m.botProg.at(s->ID);
    EXPECT_EQ(rec.lastKit, f.m.gearPower(*s));
    // The target tier is the gear when it lies above the baseline, else the baseline.
    EXPECT_NEAR(f.m.targetTier(*s), std::max(rec.lastKit, f.m.personalBaseline(*s)), 1e-9);
  }
}

TEST(BotRoster, PressureFollowsKillsWithHumans) {
  Fixture f;
  sim::Ship& bot = *f.bot;
  const double start = f.m.targetTier(bot);
  for (int i = 0; i < 3; i++) f.m.MaybeRankUp("You", "Vega");
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).pressure, 3);
  EXPECT_NEAR(f.m.targetTier(bot), std::min(1.0, start + 0.12), 1e-12);
  // None of these move pressure: bot on bot, human on human, a self-kill, an unknown pilot.
  f.m.AddHuman("Ann", 0);
  for (auto [k, v] : {std::pair{"Mauler", "Vega"}, {"Ann", "You"}, {"Vega", "Vega"}, {"You", "Gone"}}) {
    f.m.MaybeRankUp(k, v);
  }
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).pressure, 3);
  // A bot killing a human sheds pressure, never below 0.
  f.m.MaybeRankUp("Vega", "Ann");
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).pressure, 2);
  f.m.botProg.at(bot.ID).pressure = 0.5;
  f.m.MaybeRankUp("Vega", "You");
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).pressure, 0);

  // The new tier is kitted when the bot respawns.
  f.m.botProg.at(bot.ID).pressure = 30;
  f.m.Tick(1.0 / 120);
  EXPECT_NE(f.m.botProg.at(bot.ID).lastKit, f.m.targetTier(bot));
  bot.Alive = false;
  f.m.Tick(1.0 / 120);
  bot.Alive = true;
  f.m.Tick(1.0 / 120);
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).lastKit, f.m.targetTier(bot));
}

TEST(BotRoster, PressureDecaysAfterTheGrace) {
  Fixture f;
  botProg& rec = f.m.botProg.at(f.bot->ID);
  rec.pressure = 1;
  const double dt = 1.0 / 120;
  for (int i = 0; i < 120 * 120 - 1; i++) f.m.Tick(dt);
  EXPECT_DOUBLE_EQ(rec.pressure, 1);  // not past the 120 s grace yet
  for (int i = 0; i < 120 * 5; i++) f.m.Tick(dt);
  EXPECT_NEAR(rec.pressure, 0.5, 1e-3);
  for (int i = 0; i < 120 * 10; i++) f.m.Tick(dt);
  EXPECT_EQ(rec.pressure, 0);
  f.m.Tick(0);  // no step, no time
  f.m.Tick(-1);
  EXPECT_NEAR(rec.idle, 135, 0.01);
}

TEST(BotRoster, BaselinesAndExperienceFollowTheHumans) {
  Fixture f;
  f.player->Exp = 41;
  f.m.Tick(1.0 / 120);
  EXPECT_EQ(f.bot->Exp, 41);
  sim::Ship& ann = f.m.AddHuman("Ann", 0);
  ann.Exp = 100;
  f.m.Tick(1.0 / 120);
  EXPECT_EQ(f.bot->Exp, 71);  // 70.5 rounds away from zero
  EXPECT_DOUBLE_EQ(f.m.opponentBaseline(), (f.m.gearPower(*f.player) + f.m.gearPower(ann)) / 2);

  struct Row {
    const char* persona;
    double bias;
  };
  const Row rows[] = {{"Balanced", 0}, {"Ace", 0},      {"Berserker", -0.05}, {"Sniper", 0},
                      {"Trickster", -0.01}, {"Guardian", 0}, {"Rookie", -0.245}, {"", 0}};
  for (const Row& r : rows) {
    sim::Persona p = r.persona[0] ? sim::PersonaByName(r.persona) : sim::Persona{};
    EXPECT_NEAR(Manager::personaTierBias(p), r.bias, 1e-12) << r.persona;
  }
}

TEST(BotRoster, ManualAndAutomaticTier) {
  Fixture f;
  sim::Ship& bot = *f.bot;
  f.m.SetBotManualTier(bot, 0.75);
  EXPECT_TRUE(f.m.botProg.at(bot.ID).manual);
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).lastKit, 0.75);
  EXPECT_EQ(f.m.shipBase.at(bot.ID).gun, 3);
  f.m.MaybeRankUp("You", "Vega");  // pressure moves, the tier does not
  EXPECT_DOUBLE_EQ(f.m.targetTier(bot), 0.75);
  f.m.SetBotManualTier(bot, std::nan(""));
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).lastKit, 0);
  f.m.SetBotAuto(bot);
  EXPECT_FALSE(f.m.botProg.at(bot.ID).manual);
  EXPECT_DOUBLE_EQ(f.m.botProg.at(bot.ID).lastKit, f.m.targetTier(bot));
  // Humans are left alone.
  f.m.SetBotManualTier(*f.player, 1);
  EXPECT_EQ(f.m.botProg.count(f.player->ID), 0u);
}

TEST(BotRoster, ZeroBotRulesMeanTheDefaults) {
  Fixture f;
  config::GameRules r = config::BuiltinGame();
  r.Bots = {};
  f.m.SetRules(r);
  EXPECT_EQ(f.m.botRules(), config::BuiltinGame().Bots);
  r.Bots.TierStep = -1;  // negative values are used as they are
  f.m.SetRules(r);
  EXPECT_EQ(f.m.botRules().TierStep, -1);
}

}  // namespace
}  // namespace loadout
