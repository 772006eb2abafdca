// The launcher's backdrop themes: fill, accent, star field, nebula glows, embers and the
// showcase ship, picked by name when the launcher is made.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/color.h"

namespace render {

// One drifting nebula glow: centre and drift as fractions of the view, radius in pixels at a
// view height of 1080, pulse the depth of its beat pulse.
struct nebulaBlob {
  double x = 0, y = 0;
  double radius = 0;
  platform::Color col;
  double alpha = 0;
  double driftX = 0, driftY = 0;
  double pulse = 0;
};

struct launcherStyle {
  std::string name;
  platform::Color bg;
  platform::Color accent;  // embers, button glow, title and highlights
  int starCount = 0;
  double starDrift = 0;
  double starBright = 0;
  double titleGlow = 0;  // strength of the wordmark glow
  bool buttonGlow = false;
  bool embers = false;
  std::string shipHull;  // showcase ship; empty for none
  platform::Color shipColor;
  double menuShift = 0;  // the home column's sideways shift as a fraction of the view width
  std::vector<nebulaBlob> nebula;
};

// The themes by name, and their order (the first is the fallback).
const std::map<std::string, launcherStyle>& launcherStyles();
const std::vector<std::string>& launcherStyleOrder();

}  // namespace render
