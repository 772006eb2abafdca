// The bots page's rectangles, its dropdowns and what the cursor points at; recomputed on every
// tick and every frame from the view width, the snapshot's ship list and the scroll position.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "base/format.h"
#include "base/numconv.h"
#include "client/client.h"
#include "render/game.h"
#include "render/menu/bots_layout.h"
#include "sim/persona.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"

namespace render {

namespace {

// Places the page's controls and turns the visible bot rows into dropdowns whose callbacks send
// commands. botsLayout comes first: the dropdown and hover methods work on the rows it returns.
// Those rows point into the snapshot's ship list, so a layout must not be kept once the snapshot
// changes. The callbacks hold a ship's id instead and can run after the layout is gone.
constexpr protocol::CmdKind kCmdBotPersona = 6;
constexpr protocol::CmdKind kCmdBotHull = 7;

// Rows are 50 pixels apart: row 0 starts at 224 and row 6 at 524, so its controls end at 556,
// above the footer. The gear, hull and persona rectangles are filled in for players too; callers
// check IsBot before using them.
pilotRow rowAt(int x0, int r, const snapshot::Ship* ship) {
  const int t = 224 + 50 * r;
  pilotRow row;
  row.ship = ship;
  row.top = t;
  row.nameRect = panelRect(44, 96, t, t + 32, x0);
  row.gearMode = panelRect(104, 148, t + 8, t + 26, x0);
  row.gearSlide = panelRect(156, 252, t + 10, t + 24, x0);
  row.shipBtn = panelRect(264, 364, t, t + 32, x0);
  row.persona = panelRect(374, 474, t, t + 32, x0);
  row.freq = panelRect(484, 558, t, t + 32, x0);
  row.toggle = panelRect(568, 618, t, t + 32, x0);
  row.btn = panelRect(628, 736, t, t + 32, x0);
  return row;
}

// The AI button shows the first persona for a bot without one.
std::string personaShown(const snapshot::Ship& s) {
  return s.PersonaName.empty() ? sim::personaTable()[0].Name : s.PersonaName;
}

}  // namespace

// The lower bound is applied last because ships - kBotRows is negative for a short list: 4 ships
// give -3, then 0. With 12 ships a scroll of 6 becomes 5.
int64_t clampScroll(int64_t scroll, int64_t ships) {
  return std::max<int64_t>(0, std::min(scroll, ships - kBotRows));
}

// On a 96 pixel slider, 39 pixels in is 0.406; times 20 that is 8.125, rounded to 8, giving 0.4. A
// cursor beyond either end yields 0 or 1, and the minimum width of 1 avoids dividing by zero.
double sliderValue(const Rect& slide, int cursorX) {
  const int w = std::max(1, slide.W());
  const double t = std::clamp(static_cast<double>(cursorX - slide.MinX) / w, 0.0, 1.0);
  return std::round(20 * t) / 20;
}

botsRects Game::botsLayout() const {
  botsRects l;
  l.x0 = (base::SaturateCast<int>(viewW) - kPanelW) / 2;
  const int x0 = l.x0;
  l.panel = panelRect(0, kPanelW, kPanelTop, 668, x0);
  l.back = panelRect(24, 736, 600, 650, x0);
  l.split = panelRect(268, 358, 157, 179, x0);
  l.scramble = panelRect(366, 476, 157, 179, x0);
  l.remove = panelRect(484, 514, 157, 179, x0);
  l.add = panelRect(522, 552, 157, 179, x0);
  l.randomize = panelRect(560, 736, 157, 179, x0);
  // Without a snapshot the page has no rows; the cap keeps the count well inside an int.
  const size_t n = snap ? std::min<size_t>(snap->Ships.size(), 1 << 20) : 0;
  l.ships = static_cast<int>(n);
  // Clamped again here, so a roster that shrank since the last scroll cannot put the first row
  // past its end.
  l.first = static_cast<int>(clampScroll(pilotScroll, l.ships));
  const int end = std::min(l.first + kBotRows, l.ships);
  l.rows.reserve(kBotRows);
  for (int i = l.first; i < end; i++) {
    l.rows.push_back(rowAt(x0, i - l.first, &snap->Ships[static_cast<size_t>(i)]));
  }
  // The drawing code divides by ships - kBotRows whenever the bar is not empty, so exactly seven
  // ships must leave it empty.
  if (l.ships > kBotRows) l.scrollBar = panelRect(744, 752, kScrollTop, kScrollBottom, x0);
  return l;
}

std::vector<ui::menuDD> Game::botDropdowns(const botsRects& l) {
  std::vector<ui::menuDD> out;
  out.reserve(2 * l.rows.size());
  const std::vector<loadout::Loadout>* roster = cl ? &cl->Loadouts() : nullptr;
  const auto& personas = sim::personaTable();
  for (size_t r = 0; r < l.rows.size(); r++) {
    const snapshot::Ship& s = *l.rows[r].ship;
    if (!s.IsBot) continue;
    const uint64_t id = s.ID;

    ui::menuDD hull;
    // The key names the visible row, not the ship. The drawing code builds the same strings to
    // find the open list, so the formats must change together.
    hull.key = base::Sprintf("bot:ship:%d", r);
    hull.box = l.rows[r].shipBtn;
    if (roster) {
      hull.options.reserve(roster->size());
      for (size_t i = 0; i < roster->size(); i++) {
        hull.options.push_back((*roster)[i].Name);
        if (hull.selected < 0 && (*roster)[i].Name == s.Name) hull.selected = static_cast<int>(i);
      }
    }
    // The index is checked against the roster as it is at the time of the pick, not the one the
    // options were built from.
    hull.onSelect = [this, id](int i) {
      if (!cl || i < 0 || static_cast<size_t>(i) >= cl->Loadouts().size()) return;
      protocol::Command c;
      c.Kind = kCmdBotHull;
      c.ShipID = id;
      c.Hull = cl->Loadouts()[static_cast<size_t>(i)].HullType;
      sendCmd(c);
    };
    out.push_back(std::move(hull));

    ui::menuDD persona;
    persona.key = base::Sprintf("bot:persona:%d", r);
    persona.box = l.rows[r].persona;
    // A persona name missing from the table leaves the first entry highlighted, whereas an unknown
    // hull highlights nothing.
    persona.selected = 0;
    const std::string shown = personaShown(s);
    persona.options.reserve(personas.size());
    for (size_t i = 0; i < personas.size(); i++) {
      persona.options.push_back(personas[i].Name);
      if (personas[i].Name == shown) persona.selected = static_cast<int>(i);
    }
    persona.onSelect = [this, id](int i) {
      const auto& table = sim::personaTable();
      if (i < 0 || static_cast<size_t>(i) >= table.size()) return;
      protocol::Command c;
      c.Kind = kCmdBotPersona;
      c.ShipID = id;
      c.Persona = table[static_cast<size_t>(i)].Name;
      sendCmd(c);
    };
    out.push_back(std::move(persona));
  }
  return out;
}

const snapshot::Ship* Game::hoveredBotRow(const botsRects& l) const {
  for (const pilotRow& row : l.rows) {
    if (!row.ship->IsBot) continue;
    if (ui::hover(row.nameRect) || ui::hover(row.gearMode) || ui::hover(row.gearSlide)) return row.ship;
  }
  return nullptr;
}

std::string Game::hoveredPersona(const botsRects& l, const platform::Image& dst) const {
  const auto& personas = sim::personaTable();
  for (size_t r = 0; r < l.rows.size(); r++) {
    const pilotRow& row = l.rows[r];
    if (!row.ship->IsBot) continue;
    if (!openMenuDD.empty() && openMenuDD == base::Sprintf("bot:persona:%d", r)) {
      // The list as it is drawn: near the bottom of the screen it opens upwards.
      const std::vector<Rect> opts = ddListRects(dst, row.persona, static_cast<int>(personas.size()));
      for (size_t i = 0; i < opts.size(); i++) {
        if (ui::hover(opts[i])) return personas[i].Name;
      }
      continue;
    }
    // While any list is open, the closed persona buttons do not react, since the list may cover
    // them.
    if (openMenuDD.empty() && ui::hover(row.persona)) return personaShown(*row.ship);
  }
  return {};
}

}  // namespace render
