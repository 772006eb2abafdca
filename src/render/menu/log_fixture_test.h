// Pilot-log entries for the log page's tests, and a pilot state that carries them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "loadout/state.h"
#include "platform/recorder.h"
#include "render/menu/menu_fixture_test.h"

namespace render::menutest {

// Builds log entries for the tests with a fixed time, so that only the fields a test cares about
// need naming. logDeath and logPrize start from logKill and then set their flag, and withLog wraps
// a finished list in a state for the rig to send. textOf goes the other way and finds a recorded
// text draw.
inline loadout::LogEntry logKill(std::string victim, int64_t session = 0, int64_t credits = 0, int64_t money = 100,
                                 int64_t exp = 10) {
  loadout::LogEntry e;
  e.When = "12:00:00";
  e.Session = session;
  e.Victim = std::move(victim);
  e.Money = money;
  e.Exp = exp;
  e.Credits = credits;
  return e;
}
inline loadout::LogEntry logDeath(std::string killer, int64_t credits) {
  // The killer's name goes into Victim, the field the page reads for deaths too. Money and Exp are
  // 0.
  loadout::LogEntry e = logKill(std::move(killer), 0, credits, 0, 0);
  e.Death = true;
  return e;
}
inline loadout::LogEntry logPrize(std::string mode, int64_t credits, int64_t money = 500) {
  loadout::LogEntry e = logKill(std::move(mode), 0, credits, money, 0);
  e.Prize = true;
  return e;
}
// n kills of one run, newest first.
inline std::vector<loadout::LogEntry> manyKills(int n) {
  std::vector<loadout::LogEntry> out;
  // The balance falls with age: manyKills(3) gives Pilot0 with 300, Pilot1 with 200 and Pilot2
  // with 100.
  for (int i = 0; i < n; i++) out.push_back(logKill("Pilot" + std::to_string(i), 1, 100 * (n - i)));
  return out;
}
inline loadout::State withLog(std::vector<loadout::LogEntry> log, int64_t money = 500) {
  loadout::State s = MenuRig::state(money, {"warbird"});
  s.PilotLog = std::move(log);
  return s;
}

// The first text call of exactly s.
inline const platform::Call* textOf(const MenuRig& r, std::string_view s) {
  for (const platform::Call& c : r.rec.Calls()) {
    if (c.Op == platform::CallOp::DrawText && c.Text == s) return &c;
  }
  // Null when nothing matched; a shortened name has to be asked for in its shortened form.
  return nullptr;
}

}  // namespace render::menutest
