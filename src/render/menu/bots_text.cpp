// The bots page's texts: tiers as percentages, the persona descriptions and the footer line of a
// hovered bot, which tells how far its automatic gear is from the next rung.
#include <cmath>
#include <string>
#include <string_view>

#include "base/format.h"
#include "base/numconv.h"
#include "client/client.h"
#include "render/game.h"
#include "render/menu/bots_layout.h"

namespace render {

namespace {

// A target this far from the current tier counts as a trend; the gear marker uses the same band.
constexpr double kTrendBand = 0.02;

}  // namespace

int64_t pctTier(double x) { return base::SaturateCast<int64_t>(100 * x + 0.5); }

std::string_view personaBlurb(std::string_view persona) {
  struct entry {
    std::string_view name, text;
  };
  static constexpr entry kBlurbs[] = {
      {"Balanced", "Even-handed - fights at mid-range, commits and retreats sensibly."},
      {"Ace", "Skilled all-rounder - sharp aim, picks its shots, presses any edge."},
      {"Berserker", "All-out aggression - charges in, ignores danger, sprays fire."},
      {"Sniper", "Patient marksman - holds long range and waits for clean shots."},
      {"Trickster", "Unpredictable - varies range and juke, hard to read."},
      {"Guardian", "Defensive - keeps its distance, plays safe, holds position."},
      {"Rookie", "Low skill - shaky aim and timid, an easy opponent."},
  };
  for (const entry& e : kBlurbs) {
    if (e.name == persona) return e.text;
  }
  return {};
}

std::string Game::botTierDetail(const snapshot::Ship& s) const {
  client::BotProgressView p;
  bool manual = false;
  double heatToRung = 0;
  if (cl) {
    p = cl->BotProgress(s.ID);
    manual = cl->BotManual(s.ID).first;
    heatToRung = cl->Rules().Bots.HeatToRung;
  }
  if (manual) {
    return base::Sprintf("%s: MANUAL gear pinned at %d%% (click AUTO to let it adapt again)", s.Pilot,
                         pctTier(p.TierTarget));
  }
  const char* trend = p.TierTarget > p.Tier + kTrendBand   ? "ranking up under pressure"
                      : p.TierTarget < p.Tier - kTrendBand ? "easing back down"
                                                           : "matched to opponents";
  const std::string head =
      base::Sprintf("%s: AUTO gear %d%%, target %d%% - %s", s.Pilot, pctTier(p.Tier), pctTier(p.TierTarget), trend);
  // The arena reads a rung of exactly 0 as its default of 3, and a negative one as no ranking up
  // by kills at all: pressure then never moves the target.
  double rung = heatToRung;
  if (rung == 0) rung = 3;
  if (!(rung > 0)) return head + " (kills do not rank bots up on this server)";
  const double within = p.Heat - std::floor(p.Heat / rung) * rung;
  return head + base::Sprintf(" (%.0f/%.0f kills to next rung)", within, rung);
}

}  // namespace render
