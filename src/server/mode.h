// Game modes decide what a match is won by. The arena holds exactly one at a time, feeds it kills
// and fixed steps, asks it each tick whether it is over and sends its state in every snapshot.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sim/world.h"
#include "snapshot/world.h"

namespace server {

// WinnerFreq is -1 for a draw; Prize is paid to each human of the winning freq.
struct ModeOutcome {
  bool Over = false;
  int64_t WinnerFreq = 0;
  int64_t Prize = 0;
};

class Mode {
 public:
  virtual ~Mode() = default;
  // Runs once before the mode is replaced.
  virtual void Cleanup(sim::World& w) = 0;
  virtual bool Eliminated(const sim::Ship& ship) const = 0;
  // Display name, also the pilot-log reason of the prize.
  virtual std::string Name() const = 0;
  // Either ship may be null.
  virtual void OnKill(sim::Ship* killer, sim::Ship* victim) = 0;
  // After each world step, with the step's dt.
  virtual void OnTick(sim::World& w, double dt) = 0;
  virtual ModeOutcome Outcome() const = 0;
  virtual snapshot::ModeState State() const = 0;
};

// Picks the mode by its trimmed, lower-cased name; unknown names give free-for-all. Targets not
// above 0 take the defaults: 20 kills, 60 s, 3 lives.
std::unique_ptr<Mode> NewMode(std::string_view name, int64_t kills, double seconds, int64_t lives,
                              int64_t prize, const sim::World& w);

std::unique_ptr<Mode> newFFA();
std::unique_ptr<Mode> newTDM(int64_t kills, int64_t prize);
std::unique_ptr<Mode> newKotH(const sim::World& w, int64_t prize, double seconds);
std::unique_ptr<Mode> newElim(int64_t lives, int64_t prize);

// The smallest rectangle holding every rectangle of a non-empty list.
sim::Rect boundingBox(const std::vector<sim::Rect>& rects);

std::vector<snapshot::FreqStanding> standingsFrom(const std::map<int64_t, int64_t>& byFreq);

// "FREQ %d WINS".
std::string winnerText(int64_t freq);

}  // namespace server
