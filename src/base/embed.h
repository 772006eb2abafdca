// Bytes linked into the executable at build time (vexal_embed in cmake/Vexal.cmake).
#pragma once

#include <string_view>

// Declares the accessor for an embedded file: VEXAL_EMBEDDED(ships_toml) gives
// std::string_view ships_toml_bytes().
#define VEXAL_EMBEDDED(sym)                                                                  \
  extern "C" const char sym[];                                                               \
  extern "C" const unsigned long long sym##_size;                                            \
  inline std::string_view sym##_bytes() { return std::string_view(sym, static_cast<size_t>(sym##_size)); }
