// Game rules ("data/game.toml"): economy, prices and bot gear progression.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "sim/records.h"

namespace config {

struct Economy {
  double ExpMax = 0;
  double MoneyBase = 0;
  double MoneyMax = 0;
  double ExpFloor = 0;
  int64_t BotStartExp = 0;
  int64_t TestGrant = 0;
  int64_t ModePrize = 0;

  // The world's kill economy.
  sim::Rewards ToRewards() const { return {ExpMax, ExpFloor, MoneyBase, MoneyMax}; }

  bool operator==(const Economy&) const = default;
};

struct Prices {
  int64_t MinPrice = 0;
  int64_t MaxPrice = 0;
  double SellFrac = 0;
  int64_t ShipBasePrice = 0;
  int64_t ShipPriceStep = 0;
  std::map<std::string, std::vector<int64_t>> Bands;  // category name -> [floor, ceiling]

  // (floor, ceiling) of a category: its band when it holds exactly two numbers, else the
  // default band. Names match exactly, case included.
  std::pair<int64_t, int64_t> Band(std::string_view category) const;

  bool operator==(const Prices&) const = default;
};

struct Bots {
  double MatchJitter = 0;
  double TierStep = 0;
  double HeatPerDeath = 0;
  double HeatPerKill = 0;
  double HeatToRung = 0;
  double IdleGrace = 0;  // s
  double DecayPerSec = 0;

  bool operator==(const Bots&) const = default;
};

struct GameRules {
  struct Economy Economy;
  struct Prices Prices;
  struct Bots Bots;

  bool operator==(const GameRules&) const = default;
};

base::Result<GameRules> DecodeGame(std::string_view text);
base::Result<GameRules> LoadGame(const std::string& path);

// The copy built into the executable, the same bytes as data/game.toml.
std::string_view BuiltinGameText();
GameRules BuiltinGame();

}  // namespace config
