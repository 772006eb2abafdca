// A bot's behaviour profile, and the fixed table of the seven personas (the first is the default).
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace sim {

struct Persona {
  std::string Name;
  double Aggression = 0;
  double Caution = 0;
  double Risk = 0;
  double Playful = 0;
  double Discipline = 0;
  double Skill = 0;

  bool operator==(const Persona&) const = default;
};

const std::array<Persona, 7>& personaTable();

// The table entry with this exact name, or nullptr.
const Persona* findPersona(std::string_view name);

// The table entry with this exact name; the default ("Balanced") when none has it.
Persona PersonaByName(std::string_view name);

}  // namespace sim
