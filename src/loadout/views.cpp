/*
 * Works out item and hull prices, trade-ins, the Signature rule, resolved statistics and gear
 * strength from nothing but its arguments. Prices build on each other: the stock item's index
 * feeds the buy price, that feeds the sell value, and both feed the net cost. An item set may hold
 * indices outside the catalog, so they are checked before an item is read.
 */
#include "loadout/views.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "base/numconv.h"
#include "base/satmath.h"

namespace loadout {
namespace {

bool validIndex(const items::Catalog& c, std::string_view cat, int64_t index) {
  return index >= 0 && static_cast<uint64_t>(index) < c.Items(cat).size();
}

}  // namespace

int64_t ShipID(std::string_view hullKey) {
  static constexpr std::array<std::pair<std::string_view, int64_t>, 8> ids = {{
      {"warbird", 1}, {"javelin", 2}, {"spider", 3}, {"leviathan", 4},
      {"terrier", 5}, {"weasel", 6}, {"lancaster", 7}, {"shark", 8},
  }};
  for (const auto& [key, id] : ids) {
    if (key == hullKey) return id;
  }
  return 1;
}

std::string_view StockItem(std::string_view cat) {
  if (cat == items::Gun) return "Pea Shooter";
  if (cat == items::Bomb) return "Impact Bomb";
  if (cat == items::Engine) return "Asgard Engine";
  if (cat == items::Power) return "Fusion Reactor";
  if (cat == items::Armor) return "Ablative Armor";
  return "";
}

int64_t FreeIndexOf(const items::Catalog& c, std::string_view cat) {
  const std::string_view stock = StockItem(cat);
  if (stock.empty()) return -1;
  const auto& list = c.Items(cat);
  for (size_t i = 0; i < list.size(); i++) {
    if (list[i].Name == stock) return static_cast<int64_t>(i);
  }
  return -1;
}

int64_t PriceOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t index) {
  const auto [floor, ceiling] = rules.Prices.Band(cat);
  return c.Price(cat, index, floor, ceiling, FreeIndexOf(c, cat));
}

int64_t SellValueOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t index) {
  const double price = static_cast<double>(PriceOf(rules, c, cat, index));
  // Rounds to the nearest ten, halves away from zero: 1930 at a fraction of 0.6 is 1158, which
  // becomes 1160.
  return base::SaturateCast<int64_t>(std::round(price * rules.Prices.SellFrac / 10) * 10);
}

int64_t NetCostOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t newIndex,
                  int64_t currentIndex, bool slotFilled) {
  const int64_t price = PriceOf(rules, c, cat, newIndex);
  // An empty slot has nothing to trade in, so currentIndex is not read and may hold anything.
  if (!slotFilled) return price;
  const int64_t tradeIn = SellValueOf(rules, c, cat, currentIndex);
  return base::SatSub(price, tradeIn);
}

int64_t ShipPriceOf(const config::GameRules& rules, const std::vector<Loadout>& roster, std::string_view hullKey) {
  for (size_t i = 0; i < roster.size(); i++) {
    if (roster[i].HullType == hullKey) {
      // Position in the roster sets the price: with a base of 2500 and a step of 1500, the second
      // hull costs 4000. Saturating arithmetic pins an overflow at the int64 limit.
      return base::SatAdd(rules.Prices.ShipBasePrice, base::SatMul(static_cast<int64_t>(i), rules.Prices.ShipPriceStep));
    }
  }
  return rules.Prices.ShipBasePrice;
}

SigBlock SignatureBlockIn(const items::Catalog& c, const ItemSet& set, std::string_view cat, int64_t index) {
  if (!validIndex(c, cat, index) || !c.Items(cat)[static_cast<size_t>(index)].Signature) return {};
  for (const auto& other : c.Categories()) {
    // An item in the same category would be replaced by the new one, so it cannot block it.
    if (other == cat) continue;
    auto it = set.find(other);
    if (it == set.end() || !validIndex(c, other, it->second)) continue;
    const items::Item& held = c.Items(other)[static_cast<size_t>(it->second)];
    if (held.Signature) return {true, held.Name};
  }
  return {};
}

std::vector<items::Mods> modsOf(const items::Catalog& c, const ItemSet& set) {
  std::vector<items::Mods> out;
  for (std::string_view cat : items::AllCategories) {
    auto it = set.find(cat);
    // Bad entries are skipped, so ResolveBase treats them like an empty slot.
    if (it == set.end() || !validIndex(c, cat, it->second)) continue;
    out.push_back(c.Items(cat)[static_cast<size_t>(it->second)].Mods);
  }
  return out;
}

items::Resolved ResolveBase(const items::Catalog& c, const ItemSet& set, const BaseDef& base) {
  return items::Apply(base.Gun, base.Bomb, base.Prox, modsOf(c, set), base.Stats);
}

std::vector<int64_t> botLadder(const items::Catalog& c, std::string_view cat, int64_t hull) {
  std::vector<int64_t> a = c.AllowedIndices(cat, hull);
  // Items ranked below the stock item are left off the ladder.
  auto stock = std::find(a.begin(), a.end(), FreeIndexOf(c, cat));
  // When the hull may not carry the stock item, or the category has none, find gives end and the
  // whole allowed list stays.
  if (stock != a.end()) a.erase(a.begin(), stock);
  return a;
}

double GearPower(const items::Catalog* c, int64_t hull, const ItemSet* set) {
  if (c == nullptr || set == nullptr) return 0;
  double sum = 0;
  int counted = 0;
  for (const auto& cat : c->Categories()) {
    if (cat == items::Equipment) continue;
    auto it = set->find(cat);
    if (it == set->end()) continue;
    const std::vector<int64_t> ladder = botLadder(*c, cat, hull);
    // A ladder of one rung has no span: dividing by size - 1 would divide by zero.
    if (ladder.size() < 2) continue;
    auto rung = std::find(ladder.begin(), ladder.end(), it->second);
    // An item off the ladder leaves the mean altogether instead of counting as 0: positions 0, 0,
    // 0 and 1 give 0.25.
    if (rung == ladder.end()) continue;
    sum += static_cast<double>(rung - ladder.begin()) / static_cast<double>(ladder.size() - 1);
    counted++;
  }
  return counted == 0 ? 0 : sum / counted;
}

}  // namespace loadout
