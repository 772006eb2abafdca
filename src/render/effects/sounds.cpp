// Positional one-shots and the two engine loops that follow the followed ship.
#include <algorithm>

#include "render/game.h"

namespace render {

namespace {

// Event sounds are silent from this far from the followed ship.
constexpr double kHearing = 1700;
constexpr double kLoopEase = 0.12;

}  // namespace

double Game::eventVolume(sim::Vec2 pos) {
  const snapshot::Ship* f = focusShip();
  if (!f) return 0;
  return std::max(0.0, 1 - f->Pos.Sub(pos).Len() / kHearing);
}

void Game::playSound(const platform::AudioBuffer& buf, sim::Vec2 pos, double volume) {
  if (muted || !sfx) return;
  sfx->play(buf, eventVolume(pos) * volume);
}

platform::AudioBuffer Game::boomBuf() {
  if (!sfx) return nullptr;
  return sfx->randomBoom(rng);
}

void Game::updateEngineSounds() {
  if (!sfx) return;
  double e = 0, a = 0;
  const snapshot::Ship* f = focusShip();
  if (f && f->Alive) {
    if (f->Control.Afterburner && f->Control.Thrust && f->Energy > 0) {
      a = 0.42;
    } else if (f->Control.Thrust) {
      e = f->Stats.MaxSpeed > 0 ? 0.18 + 0.24 * f->Vel.Len() / f->Stats.MaxSpeed : 0.24;
    }
  }
  // Per tick, not per second: the loops settle in about a tenth of a second.
  engineVol += (e - engineVol) * kLoopEase;
  abVol += (a - abVol) * kLoopEase;
  sfx->setEngineVol(engineVol);
  sfx->setAfterburnerVol(abVol);
}

}  // namespace render
