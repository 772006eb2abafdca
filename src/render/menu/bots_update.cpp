// The bots page's input for one tick: scrolling the roster, the gear sliders, the dropdowns, the
// keyboard focus, the bulk buttons and each row's controls. Every change is one command, sent at
// once; the next snapshot and pilot state show what the arena made of it.
#include <algorithm>
#include <utility>
#include <vector>

#include "base/numconv.h"
#include "base/satmath.h"
#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/menu/bots_layout.h"
#include "render/update_util.h"
#include "ui/hit.h"
#include "ui/input.h"
#include "ui/kit.h"

namespace render {

namespace {

constexpr protocol::CmdKind kCmdSetFreq = 5;
constexpr protocol::CmdKind kCmdToggleBot = 8;
constexpr protocol::CmdKind kCmdAddBot = 9;
constexpr protocol::CmdKind kCmdRemoveBot = 10;
constexpr protocol::CmdKind kCmdRandomizeBotItems = 11;
constexpr protocol::CmdKind kCmdSplitTeams = 12;
constexpr protocol::CmdKind kCmdScrambleFreqs = 13;
constexpr protocol::CmdKind kCmdBotAuto = 20;
constexpr protocol::CmdKind kCmdBotManual = 21;

// Updates between two tiers sent by a dragged slider. The arena grants a session 15 commands a
// second after a burst of 20; at 10 a second a drag never runs its allowance dry, so the value
// sent when the drag ends is never refused as too fast.
constexpr int kGearSendGap = 12;

}  // namespace

void Game::sendBotTier(uint64_t ship, double tier) {
  protocol::Command c = detail::cmd(kCmdBotManual);
  c.ShipID = ship;
  c.Value = tier;
  sendCmd(c);
}

void Game::toggleBot(const snapshot::Ship& s) {
  if (!s.IsBot) return;
  menuClick();
  protocol::Command c = detail::cmd(kCmdToggleBot);
  c.ShipID = s.ID;
  sendCmd(c);
}

void Game::openItemsOn(const snapshot::Ship& s) {
  configShipID = s.ID;
  menuPage = kPageItems;
  openDropdown.clear();
  openMenuDD.clear();
  itemMsg.clear();
  confirm.reset();
  staged.clear();
}

void Game::dragGear(const pilotRow& row) {
  gearDragWant = sliderValue(row.gearSlide, ui::cursorX());
  if (gearDragWant == gearDragLast || gearDragWait > 0) return;
  sendBotTier(gearDragID, gearDragWant);
  gearDragLast = gearDragWant;
  gearDragWait = kGearSendGap;
}

void Game::endGearDrag() {
  // A fast drag is paced, so its newest value may still be waiting: it goes out now.
  if (gearDragWant >= 0 && gearDragWant != gearDragLast) sendBotTier(gearDragID, gearDragWant);
  gearDragID = 0;
  gearDragLast = gearDragWant = -1;
  gearDragWait = 0;
}

void Game::updateBotsMenu() {
  const platform::Input& in = platform::CurrentInput();
  const int64_t ships = snap ? static_cast<int64_t>(std::min<size_t>(snap->Ships.size(), 1 << 20)) : 0;
  if (const double wheel = in.WheelY(); wheel != 0) {
    pilotScroll = clampScroll(base::SatSub(pilotScroll, base::SaturateCast<int64_t>(wheel)), ships);
  }
  const botsRects l = botsLayout();
  if (gearDragWait > 0) gearDragWait--;

  if (!ui::leftHeld() && gearDragID != 0) {
    endGearDrag();
    return;  // the release that ends a drag clicks nothing
  }

  if (!l.scrollBar.Empty()) {
    if (ui::leftJustPressed() && ui::hover(l.scrollBar)) scrollDrag = true;
    if (!ui::leftHeld()) scrollDrag = false;
    if (scrollDrag) {
      const double f = static_cast<double>(ui::cursorY() - kScrollTop) / (kScrollBottom - kScrollTop);
      pilotScroll = clampScroll(base::SaturateCast<int64_t>(f * static_cast<double>(ships - kBotRows) + 0.5), ships);
      return;
    }
  } else {
    scrollDrag = false;
  }

  if (runDropdowns(botDropdowns(l))) return;

  focusRect = Rect{};
  if (openMenuDD.empty()) {
    std::vector<ui::focusItem> items;
    items.reserve(l.rows.size() + 1);
    for (const pilotRow& row : l.rows) {
      const uint64_t id = row.ship->ID;
      items.push_back({row.btn, [this, id] {
                         const snapshot::Ship* s = snap ? snap->ShipByID(id) : nullptr;
                         if (!s) return;
                         if (id == playerID) {
                           resumeControl();
                         } else if (!s->Benched) {
                           spectate(*s);
                         }
                       }});
    }
    items.push_back({l.back, [this] {
                       menuPage = kPageMain, menuFocus = 0;
                       openMenuDD.clear();
                     }});
    if (navKeys(items)) return;
  }

  // A disabled top button is only drawn so: the arena refuses or ignores what makes no sense.
  const std::pair<Rect, protocol::CmdKind> top[] = {{l.remove, kCmdRemoveBot},
                                                    {l.add, kCmdAddBot},
                                                    {l.randomize, kCmdRandomizeBotItems},
                                                    {l.split, kCmdSplitTeams},
                                                    {l.scramble, kCmdScrambleFreqs}};
  for (const auto& [r, kind] : top) {
    if (ui::clicked(r)) {
      sendCmd(detail::cmd(kind));
      return;
    }
  }

  const bool rightPress = in.IsMouseButtonJustPressed(platform::MouseButton::Right);
  for (const pilotRow& row : l.rows) {
    const snapshot::Ship& s = *row.ship;
    if (ui::hover(row.freq) && (ui::leftJustPressed() || rightPress)) {
      // Left of the middle steps down, right of it up; the right button always steps down. The
      // remainder keeps the dividend's sign, so a benched ship's -1 goes to 98 or 0.
      const bool down = rightPress || ui::cursorX() < row.freq.MinX + row.freq.W() / 2;
      protocol::Command c = detail::cmd(kCmdSetFreq);
      c.ShipID = s.ID;
      c.Freq = base::SatAdd(s.Freq, down ? 99 : 1) % 100;
      menuClick();
      sendCmd(c);
      return;
    }
    if (s.IsBot && ui::clicked(row.gearMode)) {
      const auto [manual, target] = cl ? cl->BotManual(s.ID) : std::pair<bool, double>{false, 0};
      if (manual) {
        protocol::Command c = detail::cmd(kCmdBotAuto);
        c.ShipID = s.ID;
        sendCmd(c);
      } else {
        sendBotTier(s.ID, target);
      }
      return;
    }
    if (s.IsBot) {
      if (ui::leftJustPressed() && ui::hover(row.gearSlide)) {
        gearDragID = s.ID;
        gearDragLast = gearDragWant = -1;
        gearDragWait = 0;
      }
      if (gearDragID == s.ID && ui::leftHeld()) {
        dragGear(row);
        return;
      }
    }
    if (ui::clicked(row.nameRect)) {
      openItemsOn(s);
      return;
    }
    if (s.IsBot && ui::clicked(row.toggle)) {
      toggleBot(s);
      return;
    }
    if (ui::clicked(row.btn)) {
      if (s.ID == playerID) {
        resumeControl();
      } else if (!s.Benched) {
        spectate(s);
      }
      return;
    }
  }

  if (ui::clicked(l.back)) {
    menuPage = kPageMain;
    openMenuDD.clear();
  }
}

}  // namespace render
