// The bots page drawn for one frame: the bulk buttons, seven roster rows with their controls, the
// scroll bar, and a footer that explains whatever the cursor is on.
#include <algorithm>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/numconv.h"
#include "client/client.h"
#include "render/colors.h"
#include "render/game.h"
#include "render/hud/hud_draw.h"
#include "render/menu/bots_layout.h"
#include "sim/persona.h"
#include "ui/draw.h"
#include "ui/hit.h"
#include "ui/kit.h"
#include "ui/text.h"
#include "ui/widgets.h"

namespace render {

namespace {

constexpr Color kTitle{150, 158, 188, 255};
constexpr Color kHeader{120, 128, 150, 255};
constexpr Color kRowText{210, 216, 238, 255};
constexpr Color kNameHover{42, 48, 66, 220};
constexpr Color kDetail{180, 188, 214, 255};
constexpr Color kTrack{30, 34, 48, 255};
constexpr Color kThumbLit{160, 175, 215, 255};
constexpr Color kThumb{120, 132, 168, 255};
constexpr Color kLevelManual{96, 130, 200, 255};
constexpr Color kLevelAuto{74, 92, 128, 255};
constexpr Color kMarkUp{226, 170, 92, 255};
constexpr Color kMarkDown{120, 170, 226, 255};
constexpr Color kMarkLevel{150, 158, 188, 255};
constexpr Color kPercent{225, 230, 245, 255};

// Whole pixels of a tier along a slider; a tier off the wire may be anything finite.
int tierPixels(double tier, int width) { return base::SaturateCast<int>(std::clamp(tier, 0.0, 1.0) * width); }

// Energy as the row shows it: whole units, never below 0.
int64_t energyUnits(double e) { return base::SaturateCast<int64_t>(std::max(0.0, e)); }

// The footer stays inside the panel, between the last row and the back button: wrapped to the
// panel's inner width in at most two lines, the last on the footer baseline, and cut short
// where even that is not enough (a long pilot name).
constexpr size_t kFooterChars = (736 - 24) / 7;
constexpr int kFooterLineH = 13;

void drawFooter(const platform::Image& dst, const std::string& s, int x, int y, Color c) {
  std::vector<std::string> lines = ui::wrapLines(s, kFooterChars);
  for (size_t i = 2; i < lines.size(); i++) lines[1] += " " + lines[i];
  if (lines.size() > 2) lines.resize(2);
  const int n = static_cast<int>(lines.size());
  for (int i = 0; i < n; i++) {
    hud::text(dst, ui::trunc(lines[static_cast<size_t>(i)], kFooterChars), x, y - kFooterLineH * (n - 1 - i), c);
  }
}

}  // namespace

void Game::drawBotGear(const platform::Image& dst, const pilotRow& row) const {
  const snapshot::Ship& s = *row.ship;
  client::BotProgressView p;
  bool manual = false;
  if (cl) {
    p = cl->BotProgress(s.ID);
    manual = cl->BotManual(s.ID).first;
  }
  ui::drawMenuButton(dst, row.gearMode, manual ? "MAN" : "AUTO", manual, false);
  const Rect& g = row.gearSlide;
  ui::fillRect(dst, g, kTrack);
  ui::strokeRect(dst, g, kPanelOutline, 1);
  if (const int w = tierPixels(p.Tier, g.W()); w > 0) {
    ui::fillRect(dst, Rect{g.MinX, g.MinY, g.MinX + w, g.MaxY}, manual ? kLevelManual : kLevelAuto);
  }
  const int mx = g.MinX + tierPixels(p.TierTarget, g.W());
  const Color mark = p.TierTarget > p.Tier + 0.02   ? kMarkUp
                     : p.TierTarget < p.Tier - 0.02 ? kMarkDown
                                                    : kMarkLevel;
  ui::fillRect(dst, Rect{mx - 2, g.MinY - 2, mx + 2, g.MaxY + 2}, mark);
  const std::string pct = base::Sprintf("%d%%", pctTier(p.Tier));
  hud::text(dst, pct, g.MinX + (g.W() - hud::textW(pct)) / 2, g.MinY + 11, kPercent);
}

void Game::drawBotsMenu(const platform::Image& dst) {
  // Admin rights can go between the menu's update and this frame; the page is theirs alone.
  if (!cl || !cl->Admin()) {
    drawMainMenu(dst);
    return;
  }
  const botsRects l = botsLayout();
  const int bots = botCount();
  ui::fillRect(dst, l.panel, kPanelFill);
  ui::strokeRect(dst, l.panel, kPanelOutline, 2);
  hud::text(dst, base::Sprintf("MANAGE BOTS   (%d/%d)", bots, kMaxBots), l.x0 + 24, l.titleY, kTitle);
  ui::drawMenuButton(dst, l.remove, "-", false, bots == 0);
  ui::drawMenuButton(dst, l.add, "+", false, bots >= kMaxBots);
  ui::drawMenuButton(dst, l.randomize, "RANDOMIZE ITEMS", false, bots == 0);
  ui::drawMenuButton(dst, l.split, "2 TEAMS", false, false);
  ui::drawMenuButton(dst, l.scramble, "RND TEAMS", false, false);

  if (!l.rows.empty()) {
    hud::text(dst, "Pilot", l.x0 + 44, l.headerY, kHeader);
    hud::text(dst, "Gear", l.x0 + 108, l.headerY, kHeader);
    hud::text(dst, "Ship", l.x0 + 268, l.headerY, kHeader);
    hud::text(dst, "AI", l.x0 + 378, l.headerY, kHeader);
    hud::text(dst, "Team", l.x0 + 488, l.headerY, kHeader);
  }

  const snapshot::Ship* own = playerShip();
  const std::string& firstPersona = sim::personaTable()[0].Name;
  for (size_t r = 0; r < l.rows.size(); r++) {
    const pilotRow& row = l.rows[r];
    const snapshot::Ship& s = *row.ship;
    if (ui::hover(row.nameRect)) ui::fillRect(dst, row.nameRect, kNameHover);
    ui::fillRect(dst, Rect{l.x0 + 24, row.top + 8, l.x0 + 40, row.top + 24}, freqColor(s.Freq));

    const bool flying = controlledID != 0 && s.ID == controlledID;
    const bool watching = controlledID == 0 && s.ID == focusID;
    const char* suffix = flying ? "  [FLYING]" : watching ? "  [WATCHING]" : "";
    std::string label;
    if (s.IsBot) {
      if (s.Benched) {
        label = s.Pilot + "  benched";
      } else if (s.Alive) {
        label = s.Pilot + suffix;
      } else {
        // A timer off the wire is bounded so the line stays a line.
        label = base::Sprintf("%s  %.0fs", s.Pilot, std::clamp(s.RespawnTimer, -99999.0, 99999.0));
      }
    } else {
      const std::string hull = base::Sprintf("  (%s)", s.Name);
      label = s.Benched ? base::Sprintf("%s%s   benched%s", s.Pilot, hull, suffix)
                        : base::Sprintf("%s%s   %d/%d%s", s.Pilot, hull, energyUnits(s.Energy),
                                        base::SaturateCast<int64_t>(s.Stats.MaxEnergy), suffix);
    }
    hud::text(dst, label, l.x0 + 50, row.top + 20, kRowText);

    if (s.IsBot) drawBotGear(dst, row);
    if (s.ID == playerID) {
      ui::drawMenuButton(dst, row.btn, "CONTROL", flying, false);
    } else {
      ui::drawMenuButton(dst, row.toggle, s.Benched ? "OFF" : "ON", !s.Benched, false);
      ui::drawMenuButton(dst, row.btn, "WATCH", watching, s.Benched);
    }
    ui::drawMenuButton(dst, row.freq, base::Sprintf("- Fq %d +", s.Freq), own && own->Freq == s.Freq, false);
    if (s.IsBot) {
      ddButton(dst, row.shipBtn, s.Name, openMenuDD == base::Sprintf("bot:ship:%d", r));
      ddButton(dst, row.persona, s.PersonaName.empty() ? firstPersona : s.PersonaName,
               openMenuDD == base::Sprintf("bot:persona:%d", r));
    }
  }

  if (!l.scrollBar.Empty()) {
    const Rect& b = l.scrollBar;
    ui::fillRect(dst, b, kTrack);
    ui::strokeRect(dst, b, kPanelOutline, 1);
    const int span = kScrollBottom - kScrollTop;
    const int h = std::max(18, kBotRows * span / l.ships);
    const int y = kScrollTop + (span - h) * l.first / (l.ships - kBotRows);
    ui::fillRect(dst, Rect{l.x0 + 745, y, l.x0 + 751, y + h}, scrollDrag || ui::hover(b) ? kThumbLit : kThumb);
  }

  ui::drawMenuButton(dst, l.back, "<< BACK", false, false);
  // The footer goes under the focus ring and any open list, which may cover it.
  const int fx = l.x0 + 24;
  if (const snapshot::Ship* hovered = hoveredBotRow(l)) {
    drawFooter(dst, botTierDetail(*hovered), fx, l.footerY, kDetail);
  } else if (const std::string persona = hoveredPersona(l, dst); !persona.empty()) {
    if (const std::string_view blurb = personaBlurb(persona); !blurb.empty()) {
      drawFooter(dst, persona + " - " + std::string(blurb), fx, l.footerY, kDetail);
    }
  } else {
    const int64_t gear = own && cl ? pctTier(cl->GearPower(own->ID, own->HullType)) : 0;
    drawFooter(dst,
               base::Sprintf("AUTO bots match your gear (~%d%%) and rank up when farmed; drag a slider to pin one "
                             "MANUAL. Click a name to set its items.",
                             gear),
               fx, l.footerY, kTitle);
  }
  drawFocusRing(dst);
  drawOpenDropdown(dst, botDropdowns(l));
}

}  // namespace render
