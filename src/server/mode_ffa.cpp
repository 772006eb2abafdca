#include "server/mode.h"

namespace server {
namespace {

// Free-for-all never ends and keeps no score of its own.
struct ffaMode final : Mode {
  void Cleanup(sim::World&) override {}
  bool Eliminated(const sim::Ship&) const override { return false; }
  std::string Name() const override { return "FREE-FOR-ALL"; }
  void OnKill(sim::Ship*, sim::Ship*) override {}
  void OnTick(sim::World&, double) override {}
  ModeOutcome Outcome() const override { return {}; }
  snapshot::ModeState State() const override {
    snapshot::ModeState s;
    s.Name = Name();
    return s;
  }
};

}  // namespace

std::unique_ptr<Mode> newFFA() { return std::make_unique<ffaMode>(); }

}  // namespace server
