/*
 * Holds the table of backdrop themes and the order of their names. Both are built on first use and
 * shared by every caller as constant references. A theme's name appears as its map key, in its own
 * name field and in the order list, and the three must agree.
 */
#include "render/launcher/style.h"

namespace render {

namespace {

using platform::Color;

// The values are given by position, in the field order of launcherStyle and nebulaBlob, so a field
// inserted in the middle of either struct shifts every value after it.
std::map<std::string, launcherStyle> buildStyles() {
  std::map<std::string, launcherStyle> m;
  m["deepspace"] = launcherStyle{"deepspace", Color{6, 8, 18, 255}, Color{150, 200, 255, 255}, 560, 0.05, 1.0, 0.35,
                                 false, false, "", Color{0, 0, 0, 0}, 0,
                                 {{0.5, 0.32, 520, Color{40, 70, 140, 255}, 0.1, 0.04, 0.02, 0.15}}};
  m["nebula"] = launcherStyle{"nebula", Color{12, 8, 20, 255}, Color{200, 180, 255, 255}, 440, 0.045, 0.9, 0.6, true,
                              true, "", Color{0, 0, 0, 0}, 0,
                              {{0.3, 0.35, 560, Color{190, 40, 140, 255}, 0.16, 0.05, 0.03, 0.25},
                               {0.72, 0.45, 520, Color{230, 120, 40, 255}, 0.13, 0.05, 0.03, 0.2},
                               {0.55, 0.7, 600, Color{40, 80, 200, 255}, 0.12, 0.04, 0.02, 0.15}}};
  // The one theme with a sideways shift: -0.24 moves the home column left by about a quarter of
  // the view width.
  m["hangar"] = launcherStyle{"hangar", Color{8, 10, 20, 255}, Color{120, 200, 255, 255}, 300, 0.04, 0.7, 0.4, true,
                              false, "leviathan", Color{130, 205, 255, 255}, -0.24,
                              {{0.5, 0.55, 620, Color{40, 90, 170, 255}, 0.14, 0.02, 0.02, 0.18}}};
  m["arcade"] = launcherStyle{"arcade", Color{10, 6, 20, 255}, Color{80, 240, 255, 255}, 500, 0.16, 1.1, 0.85, true,
                              true, "", Color{0, 0, 0, 0}, 0,
                              {{0.28, 0.4, 520, Color{0, 220, 255, 255}, 0.14, 0.05, 0.02, 0.3},
                               {0.74, 0.5, 520, Color{255, 30, 200, 255}, 0.14, 0.05, 0.02, 0.3}}};
  return m;
}

}  // namespace

const std::map<std::string, launcherStyle>& launcherStyles() {
  // Allocated once and never deleted, so references to it stay valid even while other statics are
  // destroyed at exit.
  static const auto& styles = *new std::map<std::string, launcherStyle>(buildStyles());
  return styles;
}

const std::vector<std::string>& launcherStyleOrder() {
  static const auto& order = *new std::vector<std::string>{"deepspace", "nebula", "hangar", "arcade"};
  return order;
}

}  // namespace render
