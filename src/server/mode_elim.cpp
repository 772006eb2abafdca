#include <set>

#include "base/format.h"
#include "server/mode.h"

namespace server {
namespace {

// Last freq with lives left wins. Ships are remembered by id, never by pointer: a ship may leave
// the world (its pilot disconnects) while the mode still counts its lives.
struct elimMode final : Mode {
  struct entry {
    int64_t lives = 0;
    int64_t freq = 0;  // last seen
  };
  int64_t lives;
  int64_t prize;
  std::map<uint64_t, entry> rem;
  std::vector<uint64_t> out;  // eliminated ship ids, in the order they fell
  int64_t started = 0;
  bool over = false;
  int64_t winner = 0;

  elimMode(int64_t l, int64_t p) : lives(l), prize(p) {}

  entry& ensure(const sim::Ship& ship) {
    auto [it, added] = rem.try_emplace(ship.ID, entry{lives, ship.Freq});
    it->second.freq = ship.Freq;
    return it->second;
  }

  bool Eliminated(const sim::Ship& ship) const override {
    auto it = rem.find(ship.ID);
    return it != rem.end() && it->second.lives <= 0;
  }

  std::string Name() const override { return "ELIMINATION"; }

  // Every death counts, whoever the killer.
  void OnKill(sim::Ship*, sim::Ship* victim) override {
    if (over || !victim) return;
    entry& e = ensure(*victim);
    if (e.lives <= 0) return;
    e.lives--;
    if (e.lives == 0) {
      victim->Benched = true;
      out.push_back(victim->ID);
    }
  }

  void OnTick(sim::World& w, double) override {
    if (over) return;
    std::set<int64_t> all, flying;
    for (const auto& ship : w.Ships) {
      const entry& e = ensure(*ship);
      all.insert(ship->Freq);
      if (e.lives > 0) flying.insert(ship->Freq);
    }
    if (started == 0) started = static_cast<int64_t>(all.size());
    if (started >= 2 && flying.size() <= 1) {
      over = true;
      winner = flying.empty() ? -1 : *flying.begin();
    }
  }

  // Brings back the eliminated ships that are still in the world; ships that have left it are
  // skipped rather than respawned.
  void Cleanup(sim::World& w) override {
    for (uint64_t id : out) {
      for (auto& ship : w.Ships) {
        if (ship->ID != id) continue;
        ship->Benched = false;
        w.Respawn(*ship);
        break;
      }
    }
    out.clear();
  }

  ModeOutcome Outcome() const override {
    if (over && winner == -1) return {true, -1, 0};
    return {over, winner, prize};
  }

  snapshot::ModeState State() const override {
    snapshot::ModeState s;
    s.Name = Name();
    std::map<int64_t, int64_t> byFreq;
    for (const auto& [id, e] : rem) {
      int64_t& sum = byFreq[e.freq];
      if (e.lives > 0) sum += e.lives;
      s.ShipLives[id] = e.lives;
    }
    if (started < 2) {
      s.Status = base::Sprintf("%d lives each - last team flying wins", lives);
    } else {
      int64_t teams = 0;
      for (const auto& [freq, sum] : byFreq) {
        if (sum > 0) teams++;
      }
      s.Status = base::Sprintf("%d team(s) still flying   (%d lives each)", teams, lives);
    }
    s.Target = lives;
    s.Prize = prize;
    s.Standings = standingsFrom(byFreq);
    if (over) {
      s.Over = true;
      s.Winner = winner == -1 ? "DRAW" : winnerText(winner);
    }
    return s;
  }
};

}  // namespace

std::unique_ptr<Mode> newElim(int64_t lives, int64_t prize) {
  return std::make_unique<elimMode>(lives, prize);
}

}  // namespace server
