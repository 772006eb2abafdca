// Prices, trade-in values, the Signature rule, stat previews and gear power. Plain functions of
// the rules, the catalog and an item set, so the server that enforces them and the clients that
// show them compute the same numbers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "config/rules.h"
#include "items/apply.h"
#include "items/catalog.h"
#include "sim/records.h"

namespace loadout {

// Category -> item index in that category's ranked list; a missing category is an empty slot.
using ItemSet = std::map<items::Category, int64_t, std::less<>>;

// One hull of the roster; the roster's order sets hull prices.
struct Loadout {
  std::string Name;  // display name
  sim::ShipStats Stats;
  std::string HullType;  // hull key, e.g. "warbird"
  int64_t BombProx = 0;

  bool operator==(const Loadout&) const = default;
};

// A ship's statistics before items.
struct BaseDef {
  sim::ShipStats Stats;
  int64_t Gun = 0;
  int64_t Bomb = 0;
  int64_t Prox = 0;

  bool operator==(const BaseDef&) const = default;
};

// Hull id of a hull key: "warbird" 1 ... "shark" 8; an unknown key counts as hull 1.
int64_t ShipID(std::string_view hullKey);
// The category's stock item name, empty for Equipment (which has none).
std::string_view StockItem(std::string_view cat);

// Index of the category's stock item, -1 when it has none or the catalog lacks it.
int64_t FreeIndexOf(const items::Catalog& c, std::string_view cat);
int64_t PriceOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t index);
// The buy price times the sell fraction, in whole tens.
int64_t SellValueOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t index);
// Price of the new item less the trade-in of the slot's current item; negative when the
// trade-in is worth more.
int64_t NetCostOf(const config::GameRules& rules, const items::Catalog& c, std::string_view cat, int64_t newIndex,
                  int64_t currentIndex, bool slotFilled);
int64_t ShipPriceOf(const config::GameRules& rules, const std::vector<Loadout>& roster, std::string_view hullKey);

// A ship carries at most one Signature item: a Signature item is blocked while another
// category holds one. Blocker names that item.
struct SigBlock {
  bool Blocked = false;
  std::string Blocker;
};
SigBlock SignatureBlockIn(const items::Catalog& c, const ItemSet& set, std::string_view cat, int64_t index);

// The statistics a ship with that base would have with those items; indices outside their
// category are ignored.
items::Resolved ResolveBase(const items::Catalog& c, const ItemSet& set, const BaseDef& base);
// The modifiers of the set's valid entries, in the fixed category order.
std::vector<items::Mods> modsOf(const items::Catalog& c, const ItemSet& set);

// The hull's allowed items of the category, weakest first, from the stock item on when the hull
// may carry it.
std::vector<int64_t> botLadder(const items::Catalog& c, std::string_view cat, int64_t hull);
// Mean position, 0 to 1, of the set's items on their ladders (Equipment left out). 0 when the
// catalog or the set is missing.
double GearPower(const items::Catalog* c, int64_t hull, const ItemSet* set);

}  // namespace loadout
