/*
 * Advances the arena by one tick: sessions are handled first, then the world runs in fixed steps,
 * and the snapshot decision goes to the broadcast. Kills drained after stepping feed the mode, the
 * pilots' rewards and the stored accounts before the mode's end is checked.
 */
#include <algorithm>

#include "server/arena.h"

namespace server {

namespace {
constexpr double kStep = 1.0 / 120;
constexpr int kMaxSteps = 5;
constexpr double kModeResetAfter = 10;
}  // namespace

void Arena::Tick(double dt) {
  adoptNewConns();
  reap();
  receive();
  shedUnjoined();
  Pump(dt);
  broadcast(dueSnapshot(dt));
  if (accounts) accounts->flush(false);
  if (tap.TickDone) tap.TickDone();
}

void Arena::Pump(double dt) {
  acc += dt;
  int steps = 0;
  while (acc >= kStep) {
    // A dt of 0.05 holds six steps: five run and the remainder is dropped, while 0.03 runs three
    // and carries 0.005 over.
    if (steps == kMaxSteps) {
      acc = 0;  // a stalled caller must not make the arena spiral into catch-up
      break;
    }
    world.Step(kStep);
    mode->OnTick(world, kStep);
    lm.Tick(kStep);
    acc -= kStep;
    steps++;
  }
  // Runs even when no step did, and before the end check, so a deciding kill counts in the same
  // call.
  drainEvents();
  checkModeEnd();
  if (modeOver) {
    // Counts the caller's dt, so ticks with dt 0 hold the countdown still.
    modeOverElapsed += dt;
    if (modeOverElapsed >= kModeResetAfter) setMode("ffa", 0, 0);
  }
}

void Arena::drainEvents() {
  std::vector<sim::Event> events = world.DrainEvents();
  for (const sim::Event& e : events) {
    if (e.Type != sim::EventKill) continue;
    sim::Ship* killer = shipByPilot(e.Killer);
    sim::Ship* victim = shipByPilot(e.Victim);
    mode->OnKill(killer, victim);
    lm.MaybeRankUp(e.Killer, e.Victim);
    if (sim::Ship* h = humanByPilot(e.Killer)) {
      lm.AwardKillTo(*h, e.MoneyReward, e.ExpGained, e.Victim);
      stateDirty = true;
      persistAccount(*h);
    }
    if (sim::Ship* h = humanByPilot(e.Victim)) {
      lm.RecordDeath(*h, e.Killer);
      stateDirty = true;
      persistAccount(*h);
    }
  }
  // Moved only once the loop has read them, and appended so that events already waiting are kept.
  pending.insert(pending.end(), std::make_move_iterator(events.begin()),
                 std::make_move_iterator(events.end()));
}

void Arena::checkModeEnd() {
  ModeOutcome o = mode->Outcome();
  // The modeOver latch lets the prize be paid only once per ended mode.
  if (!o.Over || modeOver) return;
  modeOver = true;
  if (o.Prize <= 0) return;
  const std::string reason = mode->Name();
  for (auto& s : world.Ships) {
    if (s->Freq != o.WinnerFreq || !lm.IsHuman(*s)) continue;
    lm.AwardPrizeTo(*s, o.Prize, reason);
    stateDirty = true;
    persistAccount(*s);
  }
}

bool Arena::dueSnapshot(double dt) {
  if (snapInterval <= 0 || dt <= 0) return true;
  snapAccum += dt;
  if (snapAccum < snapInterval) return false;
  snapAccum -= snapInterval;
  // With an interval of 1/60, a dt of 0.05 leaves 1/30 over; clearing it avoids a burst of
  // catch-up snapshots.
  if (snapAccum > snapInterval) snapAccum = 0;
  return true;
}

sim::Ship* Arena::humanByPilot(std::string_view pilot) {
  if (pilot.empty()) return nullptr;  // a kill without killer names nobody
  for (auto& s : world.Ships) {
    if (s->Pilot == pilot && lm.IsHuman(*s)) return s.get();
  }
  return nullptr;
}

void Arena::persistAccount(const sim::Ship& ship) {
  if (!accounts) return;
  // With the local save in use the host's own pilot lives in that file instead.
  if (cfg.LoadSave && ship.ID == playerID) return;
  for (const session& s : sessions) {
    if (s.shipID != ship.ID) continue;
    if (!s.token.empty()) accounts->put(s.token, lm.ExportPilot(ship));
    return;
  }
}

}  // namespace server
