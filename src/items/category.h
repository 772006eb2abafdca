// Item categories: the six slots of a hull, always walked in one fixed order.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace items {

using Category = std::string;

inline constexpr std::string_view Gun = "Gun";
inline constexpr std::string_view Bomb = "Bomb";
inline constexpr std::string_view Engine = "Engine";
inline constexpr std::string_view Power = "Power";
inline constexpr std::string_view Armor = "Armor";
inline constexpr std::string_view Equipment = "Equipment";

// Every walk over the categories uses this order; it decides which category an entry with two
// type names is filed under and which Signature item blocks first.
inline constexpr std::array<std::string_view, 6> AllCategories = {Gun, Bomb, Engine, Power, Armor, Equipment};

// The item list's type name for each category, in the same order.
inline constexpr std::array<std::string_view, 6> TypeNames = {"Gun", "Bomb", "Sublight", "Reactor", "Armor",
                                                              "Equipment"};

}  // namespace items
