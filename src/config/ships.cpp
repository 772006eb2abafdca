/*
 * Decodes the hull table from TOML, one [ships.<hull>] table for each entry of the map, and
 * converts a hull to the stats the simulation uses. File text and built-in text share DecodeShips.
 * A new hull number has to be added both to decodeHull and to Ship::Stats, or it is silently lost
 * on the way.
 */
#include "config/ships.h"

#include "base/embed.h"
#include "base/files.h"
#include "config/toml_read.h"

VEXAL_EMBEDDED(config_ships_toml)

namespace config {

namespace {

void decodeHull(tomlReader r, Ship& s) {
  r.Text("name", s.Name);
  r.Real("max_thrust", s.MaxThrust);
  r.Real("max_speed", s.MaxSpeed);
  r.Real("rotation_speed", s.RotationSpeed);
  r.Real("radius", s.Radius);
  r.Real("max_energy", s.MaxEnergy);
  r.Real("recharge", s.Recharge);
  r.Real("bullet_fire_energy", s.BulletFireEnergy);
  r.Real("bullet_speed", s.BulletSpeed);
  r.Real("bullet_life", s.BulletLife);
  r.Real("fire_cooldown", s.FireCooldown);
  r.Int("bullet_bounces", s.BulletBounces);
  r.Int("bomb_bounces", s.BombBounces);
  r.Bool("single_fire", s.SingleFire);
  r.Real("muzzle_forward", s.MuzzleForward);
  r.Real("bomb_speed_factor", s.BombSpeedFactor);
  r.Real("gun_sep", s.GunSep);
  r.Bool("multifire_pair", s.MultifirePair);
  r.Real("multifire_drift", s.MultifireDrift);
  r.Real("multifire_spread", s.MultifireSpread);
  r.Real("bomb_cooldown", s.BombCooldown);
  r.Bool("bomb_shrapnel", s.BombShrapnel);
  r.Real("afterburner_energy", s.AfterburnerEnergy);
}
}  // namespace

// Starts from default stats and overwrites just what a hull defines; the display name is not
// carried over.
sim::ShipStats Ship::Stats() const {
  sim::ShipStats st;
  st.MaxThrust = MaxThrust;
  st.MaxSpeed = MaxSpeed;
  st.RotationSpeed = RotationSpeed;
  st.Radius = Radius;
  st.MaxEnergy = MaxEnergy;
  st.Recharge = Recharge;
  st.BulletFireEnergy = BulletFireEnergy;
  st.BulletSpeed = BulletSpeed;
  st.BulletLife = BulletLife;
  st.FireCooldown = FireCooldown;
  st.BulletBounces = BulletBounces;
  st.BombBounces = BombBounces;
  st.SingleFire = SingleFire;
  st.MuzzleForward = MuzzleForward;
  st.BombSpeedFactor = BombSpeedFactor;
  st.GunSep = GunSep;
  st.MultifirePair = MultifirePair;
  st.MultifireDrift = MultifireDrift;
  st.MultifireSpread = MultifireSpread;
  st.BombCooldown = BombCooldown;
  st.BombShrapnel = BombShrapnel;
  st.AfterburnerEnergy = AfterburnerEnergy;
  return st;
}

base::Result<Ships> DecodeShips(std::string_view text) {
  return decodeToml<Ships>(text, [](tomlReader& root, Ships& out) {
    tomlReader ships = root.Table("ships");
    // Without a ships table the result is an empty set. That alone is no error: an empty document
    // decodes successfully.
    if (!ships.t) return;
    for (const auto& [key, node] : *ships.t) {
      // The error is shared by the readers, so a fault in one hull ends the loop before the next
      // is read.
      if (*root.err) return;
      tomlReader hull = ships.Table(key.str());
      // The map entry is created only once the hull is known to be a table, so "a = 3" under
      // [ships] adds no blank hull.
      if (hull.t) decodeHull(hull, out.Ships[std::string(key.str())]);
    }
  });
}

base::Result<Ships> LoadShips(const std::string& path) {
  // The size limit applies while reading, before any parsing.
  base::Result<std::string> text = base::ReadFile(path, kMaxTomlFileBytes);
  if (!text.ok()) return text.error();
  return DecodeShips(*text);
}

std::string_view BuiltinShipsText() { return config_ships_toml_bytes(); }

Ships BuiltinShips() {
  // The built-in text is checked by the tests; a failure here would be a broken build.
  return DecodeShips(BuiltinShipsText()).value_or(Ships{});
}

}  // namespace config
