// Cases that trickle: a frame whose length is announced whole and whose bytes then come one now
// and then, or at a fifth of the slowest link the game supports.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "hostile_server/cases.h"

namespace hostile {

std::vector<std::string> TrickleCaseNames();
// Nullptr for a name that is not one of them.
std::unique_ptr<Case> MakeTrickleCase(const std::string& name);

}  // namespace hostile
