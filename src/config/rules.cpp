/*
 * Turns the TOML text of the game rules into a GameRules and looks up price bands in it. Text from
 * a file and the text built into the executable both go through DecodeGame, so they meet the same
 * checks. Absent keys and tables leave their members at zero.
 */
#include "config/rules.h"

#include "base/embed.h"
#include "base/files.h"
#include "config/toml_read.h"

VEXAL_EMBEDDED(config_game_toml)

namespace config {

// The key is copied into a std::string because the map's default ordering can't search by
// string_view.
std::pair<int64_t, int64_t> Prices::Band(std::string_view category) const {
  auto it = Bands.find(std::string(category));
  if (it != Bands.end() && it->second.size() == 2) return {it->second[0], it->second[1]};
  return {MinPrice, MaxPrice};
}

base::Result<GameRules> DecodeGame(std::string_view text) {
  return decodeToml<GameRules>(text, [](tomlReader& root, GameRules& g) {
    tomlReader e = root.Table("economy");
    e.Real("exp_max", g.Economy.ExpMax);
    e.Real("money_base", g.Economy.MoneyBase);
    e.Real("money_max", g.Economy.MoneyMax);
    e.Real("exp_floor", g.Economy.ExpFloor);
    e.Int("bot_start_exp", g.Economy.BotStartExp);
    e.Int("test_grant", g.Economy.TestGrant);
    e.Int("mode_prize", g.Economy.ModePrize);

    tomlReader p = root.Table("prices");
    p.Int("min_price", g.Prices.MinPrice);
    p.Int("max_price", g.Prices.MaxPrice);
    p.Real("sell_frac", g.Prices.SellFrac);
    p.Int("ship_base_price", g.Prices.ShipBasePrice);
    p.Int("ship_price_step", g.Prices.ShipPriceStep);
    tomlReader bands = p.Table("bands");
    if (bands.t) {
      // Stores a list of any length; Band is what insists on two numbers.
      for (const auto& [key, node] : *bands.t) bands.IntList(node, key.str(), g.Prices.Bands[std::string(key.str())]);
    }

    tomlReader b = root.Table("bots");
    b.Real("match_jitter", g.Bots.MatchJitter);
    b.Real("tier_step", g.Bots.TierStep);
    b.Real("heat_per_death", g.Bots.HeatPerDeath);
    b.Real("heat_per_kill", g.Bots.HeatPerKill);
    b.Real("heat_to_rung", g.Bots.HeatToRung);
    b.Real("idle_grace", g.Bots.IdleGrace);
    b.Real("decay_per_sec", g.Bots.DecayPerSec);
  });
}

base::Result<GameRules> LoadGame(const std::string& path) {
  base::Result<std::string> text = base::ReadFile(path, kMaxTomlFileBytes);
  if (!text.ok()) return text.error();
  return DecodeGame(*text);
}

std::string_view BuiltinGameText() { return config_game_toml_bytes(); }

// Decodes afresh on each call, and would give all-zero rules if decoding failed.
GameRules BuiltinGame() { return DecodeGame(BuiltinGameText()).value_or(GameRules{}); }

}  // namespace config
