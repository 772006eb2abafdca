/*
 * Counts kills per freq until one freq reaches the target. OnKill is the sole writer: it adds to
 * score and, at the target, fixes the winner, after which further kills are ignored. Outcome and
 * State report from those fields, and time plays no part.
 */
#include "base/format.h"
#include "server/mode.h"

namespace server {
namespace {

// First freq to the kill target wins; kills within a freq or of oneself do not count.
struct tdmMode final : Mode {
  int64_t target;
  int64_t prize;
  std::map<int64_t, int64_t> score;
  bool over = false;
  int64_t winner = 0;

  tdmMode(int64_t t, int64_t p) : target(t), prize(p) {}

  void Cleanup(sim::World&) override {}
  bool Eliminated(const sim::Ship&) const override { return false; }
  std::string Name() const override { return "TEAM DEATHMATCH"; }

  void OnKill(sim::Ship* killer, sim::Ship* victim) override {
    if (over || !killer || !victim || killer == victim || killer->Freq == victim->Freq) return;
    // The first kill creates the entry at 0, so a freq that has not scored is absent from the
    // status and standings.
    int64_t& n = score[killer->Freq];
    n++;
    if (n >= target) {
      over = true;
      winner = killer->Freq;
    }
  }

  void OnTick(sim::World&, double) override {}
  ModeOutcome Outcome() const override { return {over, winner, prize}; }

  snapshot::ModeState State() const override {
    snapshot::ModeState s;
    s.Name = Name();
    std::string status;
    // Freqs 1 and 2 with 3 and 5 kills and a target of 20 read "Fq1 3   Fq2 5   (first to 20)".
    for (const auto& [freq, kills] : score) {
      if (!status.empty()) status += "   ";
      status += base::Sprintf("Fq%d %d", freq, kills);
    }
    if (status.empty()) status = "first kill opens the count";
    s.Status = status + base::Sprintf("   (first to %d)", target);
    s.Target = target;
    s.Prize = prize;
    s.Standings = standingsFrom(score);
    if (over) {
      s.Over = true;
      s.Winner = winnerText(winner);
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<Mode> newTDM(int64_t kills, int64_t prize) {
  return std::make_unique<tdmMode>(kills, prize);
}

}  // namespace server
