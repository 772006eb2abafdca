// Shared by this package's tests: the built-in catalog, item lookups by name, and a small arena
// of the player and two bots.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/rules.h"
#include "config/ships.h"
#include "items/catalog.h"
#include "loadout/manager.h"

namespace loadout::testing {

inline const items::Catalog& catalog() {
  static const items::Catalog& c = *new items::Catalog(items::Load());  // never destroyed
  return c;
}

inline int64_t indexOf(std::string_view cat, std::string_view name) {
  const auto& l = catalog().Items(cat);
  for (size_t i = 0; i < l.size(); i++) {
    if (l[i].Name == name) return static_cast<int64_t>(i);
  }
  ADD_FAILURE() << name;
  return -1;
}

inline constexpr const char* kRosterOrder[] = {"warbird", "javelin", "spider", "leviathan",
                                        "terrier", "weasel",  "lancaster", "shark"};

inline std::vector<Loadout> roster() {
  const config::Ships ships = config::BuiltinShips();
  std::vector<Loadout> out;
  for (const char* key : kRosterOrder) {
    const config::Ship& s = ships.Ships.at(key);
    out.push_back(Loadout{s.Name, s.Stats(), key, 1});
  }
  return out;
}

inline std::unique_ptr<sim::Ship> newShip(const Loadout& hull, bool bot, const std::string& pilot) {
  auto s = std::make_unique<sim::Ship>();
  s->Name = hull.Name;
  s->HullType = hull.HullType;
  s->Pilot = pilot;
  s->Alive = true;
  s->Stats = hull.Stats;
  s->Energy = s->Stats.MaxEnergy;
  s->IsBot = bot;
  return s;
}

// A fresh configuration folder for the test's process, so saves never reach the user's own.
struct ConfigDir {
  std::string path;
  ConfigDir() {
    std::string tmpl = std::filesystem::temp_directory_path() / "vexal-loadout-XXXXXX";
    path = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ConfigDir() { std::filesystem::remove_all(path); }
  ConfigDir(const ConfigDir&) = delete;
  ConfigDir& operator=(const ConfigDir&) = delete;
  std::string save() const { return path + "/vexal/save.json"; }
};

// An arena's start: the player on the warbird and two bots, then rules and roster.
struct Fixture {
  ConfigDir config;
  sim::World world;
  std::vector<Loadout> hulls = roster();
  Manager m;
  sim::Ship* player = nullptr;
  sim::Ship* bot = nullptr;

  explicit Fixture(const std::string& playerHull = "warbird") {
    world.Width = world.Height = 4000;
    world.SpawnPoints = {{200, 200}, {900, 900}};
    world.Rng.emplace(7);
    auto p = newShip(*find(playerHull), false, "You");
    p->GunLevel = 2;
    p->BombLevel = 2;
    player = &world.AddShip(std::move(p));
    bot = &world.AddShip(newShip(hulls[1], true, "Vega"));
    world.AddShip(newShip(hulls[3], true, "Mauler"));
    m = New(world, *player, catalog(), base::Rand(99));
    m.SetRules(config::BuiltinGame());
    m.SetLoadouts(hulls);
  }
  // Waits for the saves handed to the writer so far; their outcome.
  base::Status settle() { return m.saves ? m.saves->settle() : base::Ok(); }
  const Loadout* find(const std::string& key) const {
    for (const Loadout& l : hulls) {
      if (l.HullType == key) return &l;
    }
    return nullptr;
  }
};

inline ItemSet stockSet() {
  return {{"Gun", indexOf("Gun", "Pea Shooter")},
          {"Bomb", indexOf("Bomb", "Impact Bomb")},
          {"Engine", indexOf("Engine", "Asgard Engine")},
          {"Power", indexOf("Power", "Fusion Reactor")},
          {"Armor", indexOf("Armor", "Ablative Armor")}};
}

}  // namespace loadout::testing
