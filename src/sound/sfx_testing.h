// A bank for tests of what the game plays: every slot holds a tiny buffer of its own, no output
// is opened, and each one-shot is logged by its effect name ("wall", "shootLvl[2]", "booms[0]")
// with its capped volume. Header-only; not part of the library's users' interface.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "sound/sfx.h"
#include "sound/sfx_recipes.h"

namespace sound {

struct playedSound {
  std::string name;
  double volume = 0;
};

// The bank; plays append to *log, which must outlive it.
inline std::unique_ptr<sfx> newFakeSFX(std::vector<playedSound>* log) {
  auto bank = std::make_unique<sfx>();
  auto names = std::make_shared<std::map<const void*, std::string>>();
  std::vector<AudioBuffer> bufs;
  for (const sfxEffect& e : sfxEffects()) {
    bufs.push_back(std::make_shared<platform::AudioBytes>(4, 0));
    (*names)[bufs.back().get()] = e.name;
  }
  placeEffects(*bank, bufs);
  bank->listener = [log, names](const AudioBuffer& buf, double volume) {
    auto it = names->find(buf.get());
    log->push_back({it == names->end() ? "?" : it->second, volume});
  };
  return bank;
}

}  // namespace sound
