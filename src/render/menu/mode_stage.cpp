// Staging a game mode: the rules of the staged values, what "pending" means against the running
// mode, and the one command that applies the staged mode.
#include "render/menu/mode_stage.h"

#include <limits>

#include "base/format.h"
#include "client/client.h"
#include "render/game.h"
#include "render/ui.h"
#include "render/update_util.h"

namespace render {

namespace {

constexpr protocol::CmdKind kCmdSetMode = 17;

}  // namespace

int64_t defaultModeTarget(std::string_view key) {
  if (key == "tdm") return 20;
  if (key == "elim") return 3;
  if (key == "koth") return 60;
  return 0;
}

int64_t modeTargetMin(std::string_view key) {
  return key == "koth" ? 5 : 1;
}

int64_t clampInt(int64_t v, int64_t lo, int64_t hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

int64_t stepClamped(int64_t v, int64_t step, int64_t lo, int64_t hi) {
  int64_t sum = 0;
  // Values staged from a snapshot are taken as they come, so the sum may leave the range.
  if (__builtin_add_overflow(v, step, &sum)) {
    sum = step > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  }
  return clampInt(sum, lo, hi);
}

std::string signedText(int64_t n) {
  return n > 0 ? base::Sprintf("+%d", n) : base::Sprintf("%d", n);
}

std::string_view modeTargetLabel(std::string_view key) {
  for (const modeEntry& m : kModes) {
    if (m.key == key) return m.targetLabel;
  }
  return {};
}

void Game::stageMode(std::string_view key) {
  modeStageKey = std::string(key);
  modeStageTarget = defaultModeTarget(key);
}

bool Game::modeStagePending() const {
  const snapshot::ModeState none;
  const snapshot::ModeState& m = snap ? snap->Mode : none;
  return modeStageKey != modeKey(m.Name) || modeStageTarget != m.Target || modeStagePrize != m.Prize;
}

void Game::initModeStage() {
  const snapshot::ModeState none;
  const snapshot::ModeState& m = snap ? snap->Mode : none;
  modeStageKey = modeKey(m.Name);
  modeStageTarget = m.Target != 0 ? m.Target : defaultModeTarget(modeStageKey);
  modeStagePrize = m.Prize;
  if (modeStagePrize == 0 && cl) modeStagePrize = cl->Rules().Economy.ModePrize;
}

void Game::applyStagedMode() {
  protocol::Command c = detail::cmd(kCmdSetMode);
  c.Mode = modeStageKey;
  c.ModeTarget = modeStageTarget;
  c.ModePrize = modeStagePrize;
  sendCmd(c);
}

}  // namespace render
