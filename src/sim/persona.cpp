/*
 * Finds a bot's behaviour profile by name in a fixed table built on first use. Lookups scan from
 * the front for an exact, case-sensitive match, and PersonaByName falls back to the first entry.
 */
#include "sim/persona.h"

namespace sim {

const std::array<Persona, 7>& personaTable() {
  // Made once and never destroyed, as every table that threads outliving main may read.
  static const std::array<Persona, 7>& table = *new std::array<Persona, 7>{{
      {"Balanced", 0.5, 0.5, 0.4, 0.4, 0.55, 1.0},
      {"Ace", 0.7, 0.45, 0.55, 0.5, 0.95, 1.0},
      {"Berserker", 0.95, 0.1, 0.9, 0.35, 0.25, 1.0},
      {"Sniper", 0.3, 0.8, 0.2, 0.2, 0.95, 1.0},
      {"Trickster", 0.65, 0.4, 0.7, 0.9, 0.45, 1.0},
      {"Guardian", 0.4, 0.75, 0.3, 0.3, 0.8, 1.0},
      {"Rookie", 0.5, 0.55, 0.4, 0.5, 0.4, 0.55},
  }};
  return table;
}

// The pointer stays valid for the whole run, since the table is never destroyed.
const Persona* findPersona(std::string_view name) {
  for (const Persona& p : personaTable())
    if (p.Name == name) return &p;
  return nullptr;
}

Persona PersonaByName(std::string_view name) {
  const Persona* p = findPersona(name);
  return p != nullptr ? *p : personaTable().front();
}

}  // namespace sim
