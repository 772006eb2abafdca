/*
 * Scores a match by time spent alone on the hill. Each step OnTick gathers the freqs of live,
 * unbenched ships inside any hill rectangle and, when exactly one freq is there, adds dt to its
 * entry in hold. State and Outcome only read what that leaves, and once over is set neither hold
 * nor winner changes.
 */
#include <set>

#include "base/format.h"
#include "base/numconv.h"
#include "server/mode.h"

namespace server {
namespace {

// First freq to hold the hill alone for the target seconds wins; a contested or empty hill
// stops the clock, and held time is never lost.
struct kothMode final : Mode {
  std::vector<sim::Rect> hills;
  // Must stay declared after hills: members initialise in declaration order, and boundingBox reads
  // hills once h has been moved into it.
  sim::Rect bbox;
  double target;
  int64_t prize;
  std::map<int64_t, double> hold;
  bool over = false;
  int64_t winner = 0;

  kothMode(std::vector<sim::Rect> h, double t, int64_t p)
      : hills(std::move(h)), bbox(boundingBox(hills)), target(t), prize(p) {}

  void Cleanup(sim::World&) override {}
  bool Eliminated(const sim::Ship&) const override { return false; }
  std::string Name() const override { return "KING OF THE HILL"; }
  void OnKill(sim::Ship*, sim::Ship*) override {}

  bool onHill(sim::Vec2 p) const {
    for (const sim::Rect& r : hills) {
      if (r.Contains(p)) return true;
    }
    return false;
  }

  void OnTick(sim::World& w, double dt) override {
    if (over) return;
    // A set, so three ships of one freq on the hill still earn dt once.
    std::set<int64_t> freqs;
    for (const auto& ship : w.Ships) {
      if (ship->Alive && !ship->Benched && onHill(ship->Pos)) freqs.insert(ship->Freq);
    }
    if (freqs.size() != 1) return;
    int64_t f = *freqs.begin();
    double& held = hold[f];
    held += dt;
    if (held >= target) {
      over = true;
      winner = f;
    }
  }

  ModeOutcome Outcome() const override { return {over, winner, prize}; }

  static int64_t whole(double s) { return base::SaturateCast<int64_t>(s); }

  snapshot::ModeState State() const override {
    snapshot::ModeState s;
    s.Name = Name();
    int64_t leader = 0;
    double best = 0;
    for (const auto& [freq, held] : hold) {
      // Strict, so on equal times the lowest freq, met first in the map's order, stays leader.
      if (held > best) {
        best = held;
        leader = freq;
      }
    }
    if (best > 0) {
      s.Status = base::Sprintf("Fq%d  %ds / %ds", leader, whole(best), whole(target));
    } else {
      s.Status = base::Sprintf("hold the hill for %ds", whole(target));
    }
    s.Hill = bbox;
    s.Target = whole(target);
    s.Prize = prize;
    std::map<int64_t, int64_t> secs;
    for (const auto& [freq, held] : hold) secs[freq] = whole(held);
    s.Standings = standingsFrom(secs);
    if (over) {
      s.Over = true;
      s.Winner = winnerText(winner);
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<Mode> newKotH(const sim::World& w, int64_t prize, double seconds) {
  std::vector<sim::Rect> hills = w.HillZones;
  // boundingBox needs at least one rectangle, so a world without hill zones gets one in its
  // centre: at 3000 by 3000 it spans 1150 to 1850 both ways.
  if (hills.empty()) hills.push_back({w.Width / 2 - 350, w.Height / 2 - 350, 700, 700});
  return std::make_unique<kothMode>(std::move(hills), seconds, prize);
}

}  // namespace server
