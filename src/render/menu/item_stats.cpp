// The statistics column of the items page: which item maps it resolves, and its rows.
#include "render/menu/item_stats.h"

#include "client/client.h"
#include "items/catalog.h"
#include "render/colors.h"
#include "render/game.h"
#include "sim/weapons.h"

namespace render {

// Equal sizes plus a match for each entry of a are enough, because a category occurs once per map.
// With the same size but different categories, the lookup in b fails.
bool sameLoadout(const loadout::ItemSet& a, const loadout::ItemSet& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [cat, idx] : a) {
    auto it = b.find(cat);
    if (it == b.end() || it->second != idx) return false;
  }
  return true;
}

// Works on a copy, so the client's set stays as it is. A staged pick replaces the equipped index
// of its category, and only the player's own ship gets the staged picks.
loadout::ItemSet Game::effectiveLoadout(const snapshot::Ship& ship) const {
  loadout::ItemSet out;
  if (cl) {
    if (const loadout::ItemSet* cur = cl->LoadoutFor(ship.ID)) out = *cur;
  }
  if (ship.ID == playerID) {
    for (const auto& [cat, idx] : staged) out[cat] = idx;
  }
  return out;
}

// Without a client the defaults come back, with gun and bomb at level 1. The panel resolves its
// loadouts through here, so the numbers it compares are derived the same way.
resolvedLoadout Game::resolveLoadout(const snapshot::Ship& ship, const loadout::ItemSet& set) const {
  resolvedLoadout r;
  if (!cl) return r;
  const items::Resolved res = cl->Resolve(ship.ID, set);
  r.stats = res.Stats;
  r.gun = clampLvl(res.Gun);
  r.bomb = clampLvl(res.Bomb);
  r.prox = static_cast<double>(res.Prox);
  r.dmg = res.Damage;
  return r;
}

// With {Gun: 2}, index 4 resolves {Gun: 4} and index -1 resolves the set with Gun removed. The
// caller's set is not changed, so several previews can start from the same one.
resolvedLoadout Game::previewLoadout(const snapshot::Ship& ship, const loadout::ItemSet& set, const std::string& cat,
                                     int64_t idx) const {
  loadout::ItemSet copy = set;
  if (idx < 0) {
    copy.erase(cat);
  } else {
    copy[cat] = idx;
  }
  return resolveLoadout(ship, copy);
}

namespace {

// Zero or below counts as not set.
double orElse(double v, double fallback) { return v > 0 ? v : fallback; }

// Any negative count reads as infinite, not just -1.
std::string bounceText(int64_t n) {
  if (n < 0) return "infinite";
  if (n == 0) return "none";
  return std::to_string(n);
}

// The statistic of each loadout a row compares.
struct triple {
  // current is what the ship has equipped. reference equals it except while an item is previewed,
  // when it is the merged set with that category emptied.
  double shown, current, reference;
};
// fn runs on each loadout separately, so a fallback inside it uses that loadout's own stats.
template <class Fn>
triple of(const resolvedLoadout& s, const resolvedLoadout& c, const resolvedLoadout& r, Fn fn) {
  return triple{fn(s), fn(c), fn(r)};
}

}  // namespace

// The arguments choose the mode: idx >= 0 previews that item, a negative idx with a category
// previews its sale, and a negative idx with no category shows the staged or the plain view. One
// pen draws the rows from top to bottom and each call moves its y, so an added row shifts all that
// follow.
void Game::drawItemStats(const platform::Image& dst, const snapshot::Ship& ship, int x, int y, const std::string& cat,
                         int64_t idx) {
  loadout::ItemSet items;
  if (cl) {
    if (const loadout::ItemSet* cur = cl->LoadoutFor(ship.ID)) items = *cur;
  }
  const loadout::ItemSet merged = effectiveLoadout(ship);
  // Staging the item that is already equipped leaves both maps equal, so the panel stays in the
  // plain view.
  const bool same = sameLoadout(items, merged);
  const bool sell = idx < 0 && !cat.empty();
  statsPen p{dst, x, y, idx >= 0 || sell || !same};

  // current leaves out the staged picks, so the coloured differences include staged changes in
  // other categories too.
  const resolvedLoadout current = resolveLoadout(ship, items);
  resolvedLoadout shown = current, reference = current;
  std::string title = "EFFECTIVE STATS";
  // Null when there is no catalog or the index is outside the list; the title then keeps its
  // earlier text.
  auto itemName = [&](int64_t i) -> const std::string* {
    if (!itemCatalog || i < 0) return nullptr;
    const auto& list = itemCatalog->Items(cat);
    return i < static_cast<int64_t>(list.size()) ? &list[static_cast<size_t>(i)].Name : nullptr;
  };
  if (idx >= 0) {
    shown = previewLoadout(ship, merged, cat, idx);
    // Lets a row show what the item itself adds. Pointing at the equipped gun with nothing staged
    // makes shown equal current, and the grey difference is then the ship with the gun against the
    // ship without it.
    reference = previewLoadout(ship, merged, cat, -1);
    if (const std::string* n = itemName(idx)) title = "PREVIEW: " + *n;
  } else if (sell) {
    shown = previewLoadout(ship, merged, cat, -1);
    title = "SELL";
    // The name comes from the equipped set, not the merged one, so a staged pick in this category
    // does not change what the title says is sold.
    auto it = items.find(cat);
    if (it != items.end()) {
      if (const std::string* n = itemName(it->second)) title = "SELL: " + *n;
    }
  } else if (!same) {
    shown = resolveLoadout(ship, merged);
    title = "STAGED PREVIEW";
  }

  // The bars take their ends from the base stats, so the scale stays put while items are compared.
  const sim::ShipStats base = cl ? cl->BaseFor(ship.ID).Stats : sim::ShipStats{};
  const resolvedLoadout &S = shown, &C = current, &R = reference;
  auto row = [&](std::string_view label, std::string_view fmt, std::string_view diff, bool higher, auto fn) {
    const triple t = of(S, C, R, fn);
    p.value(label, fmt, diff, higher, t.shown, t.current, t.reference);
  };
  auto barRow = [&](std::string_view label, std::string_view fmt, double low, double high, auto fn) {
    p.bar(label, fmt, true, fn(S), fn(C), low, high);
  };
  auto textRow = [&](std::string_view label, auto fn) { p.text(label, fn(S), fn(C), fn(R)); };
  auto dmgRow = [&](std::string_view label, double ref, auto fn) { p.damage(label, fn(S), fn(C), ref); };
  using L = const resolvedLoadout&;

  p.title(title);
  p.text("Hull", ship.Name, ship.Name, ship.Name);

  p.section("ENGINE");
  // With a base speed of 300 the bar runs from 0 to 600, and an unchanged ship sits in the middle.
  barRow("Top speed", "%.0f", 0, 2 * base.MaxSpeed, [](L l) { return l.stats.MaxSpeed; });
  barRow("Thrust", "%.0f", 0, 1.55 * base.MaxThrust, [](L l) { return l.stats.MaxThrust; });
  barRow("Turn rate", "%.1f", 0, 1.4 * base.RotationSpeed, [](L l) { return l.stats.RotationSpeed; });
  // An unset afterburner speed is shown as 1.6 times this loadout's top speed: 300 gives 480.
  row("Afterburn spd", "%.0f", "%+.0f", true,
      [](L l) { return orElse(l.stats.AfterburnerSpeed, 1.6 * l.stats.MaxSpeed); });
  row("Afterburn thrust", "%.0f", "%+.0f", true,
      [](L l) { return orElse(l.stats.AfterburnerThrust, 1.5 * l.stats.MaxThrust); });
  row("Afterburn cost/s", "%.0f", "%+.0f", false, [](L l) { return l.stats.AfterburnerEnergy * 0.1; });

  p.section("REACTOR");
  // The bar starts at the base value, so only energy above the base fills it.
  barRow("Max energy", "%.0f", base.MaxEnergy, 3 * base.MaxEnergy, [](L l) { return l.stats.MaxEnergy; });
  // Both ends carry the same factor 0.1 as the value. A base recharge of 1000 gives a bar from 100
  // to 650.
  barRow("Recharge/s", "%.0f", 0.1 * base.Recharge, 0.65 * base.Recharge, [](L l) { return l.stats.Recharge * 0.1; });

  p.section("WEAPONS - GUN");
  row("Level", "%.0f", "%+.0f", true, [](L l) { return l.gun; });
  row("Rate ms", "%.0f", "%+.0f", false, [](L l) { return l.stats.FireCooldown * 1000; });
  // The multifire cost counts only when multifire is on and its cost is set; otherwise the bullet
  // cost is shown.
  row("Energy/shot", "%.0f", "%+.0f", false, [](L l) {
    return l.stats.Multifire && l.stats.MultifireFireEnergy > 0 ? l.stats.MultifireFireEnergy : l.stats.BulletFireEnergy;
  });
  textRow("Bounce", [](L l) { return bounceText(l.stats.BulletBounces); });
  textRow("Multifire", [](L l) { return std::string(l.stats.Multifire ? "yes" : "no"); });

  p.section("WEAPONS - BOMB");
  row("Level", "%.0f", "%+.0f", true, [](L l) { return l.bomb; });
  row("Rate s", "%.2f", "%+.2f", false, [](L l) { return orElse(l.stats.BombCooldown, 1.5); });
  row("Energy", "%.0f", "%+.0f", false, [](L l) { return orElse(l.stats.BombFireEnergy, l.stats.BulletFireEnergy); });
  row("Prox", "%.0f", "%+.0f", true, [](L l) { return l.prox; });
  textRow("Shrapnel", [](L l) { return std::string(l.stats.BombShrapnel ? "yes" : "no"); });
  // The count depends on the bomb level as well as the stats, so a bomb upgrade can change this
  // row.
  row("Shrap count", "%.0f", "%+.0f", true, [](L l) {
    return l.stats.BombShrapnel ? static_cast<double>(sim::ShrapnelFragments(static_cast<int64_t>(l.bomb), l.stats))
                                : 0.0;
  });
  row("Blast px", "%.0f", "%+.0f", true, [](L l) { return static_cast<double>(l.dmg.ExplodePixels); });

  p.section("ARMOR (damage taken)");
  // The second argument is the damage at the centre of the bar. It is a constant, so the centre
  // does not follow the ship.
  dmgRow("Bullet L1", 200, [](L l) { return static_cast<double>(l.dmg.BulletLevel); });
  // Level 3 is the base damage plus two upgrades: 200 and 100 give 400, the centre of this bar.
  dmgRow("Bullet L3", 400, [](L l) { return static_cast<double>(l.dmg.BulletLevel + 2 * l.dmg.BulletUpgrade); });
  dmgRow("Bomb hit", 750, [](L l) { return static_cast<double>(l.dmg.BombLevel); });
  // The setting is in tenths of a percent: 340 is shown as 34.
  dmgRow("Shrap %", 34, [](L l) { return static_cast<double>(l.dmg.ShrapPercent) / 10; });

  p.section("COCKPIT");
  row("Map zoom", "%.0f", "%+.0f", true, [](L l) { return static_cast<double>(l.stats.MapZoom); });
}

}  // namespace render
