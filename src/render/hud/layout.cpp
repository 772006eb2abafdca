#include "render/hud/layout.h"

#include <algorithm>
#include <cmath>

#include "base/utf8.h"

namespace render::hud {

namespace {

constexpr int kGap = 8;         // between panels
constexpr int kCharW = 7;       // the 7x13 face
constexpr int kLineH = 13;      // 11 above the baseline, 2 below
constexpr int kAscent = 11;
constexpr int kChatPitch = 20, kKillPitch = 22;
constexpr int kColumnX = 18;    // chat and kill feed
constexpr int kKillTop = 229;   // the kill feed's first line at baseline 240
constexpr int kChatTop = 110;   // chat's oldest line stays below baseline 120
constexpr int kChatLines = 8;   // the lines chat keeps; the kill feed moves up for no more rows
constexpr int kWeaponW = 340, kWeaponH = 54;
constexpr int kStatsW = 200, kStatsRight = 14;
constexpr int kBoardTop = 120;
// The scoreboard's least room: its title, one group and its row, and the line that counts the rest.
constexpr int kMinBoard = 22 + 17 + 15 + 15;
constexpr double kMapW = 280, kMapH = 210;
constexpr int kMapMargin = 18;
constexpr int kOverlayW = 232, kOverlayH = 92, kOverlayRise = 120;
constexpr double kBarScale = 0.34;  // pixels per unit of energy
// Narrower than this beside the weapon panel, the bar goes above it.
constexpr int kMinBarRoom = 300;
constexpr int kTipPad = 28, kNoticePad = 28;

int rowsHeight(int n, int pitch) { return n > 0 ? kLineH + pitch * (n - 1) : 0; }

// x of a w-wide area centred on cx when that fits in [lo, hi], else moved inside it.
int placeIn(int cx, int w, int lo, int hi) { return std::max(lo, std::min(cx - w / 2, hi - w)); }

struct columns {
  bool wide = false;
  area minimap;
  int colRight = 0;  // the left column's right edge (kill feed, chat)
};

columns columnsOf(int vw, int vh) {
  columns c;
  const double k = std::clamp(static_cast<double>(vh - kMapMargin - kGap - kBoardTop - kMinBoard) / kMapH, 0.25, 1.0);
  const int mw = static_cast<int>(kMapW * k), mh = static_cast<int>(kMapH * k);
  c.minimap = {vw - kMapMargin - mw, vh - kMapMargin - mh, mw, mh};
  const int statsX = vw - kStatsW - kStatsRight;
  c.wide = (statsX - kGap) - (14 + kWeaponW + kGap) >= kMinBarRoom;
  // Wide: as wide as leaves a 616-pixel tip room at the centre; narrow: the room left of the
  // stats panel and the minimap, where everything but those goes.
  c.colRight = c.wide ? std::max(kWeaponW, vw / 2 - 316) : std::min(statsX - kGap, c.minimap.x - kGap);
  return c;
}

}  // namespace

std::vector<area> layout::all() const {
  return {bar, weapon, stats, board, minimap, overlay, mode, banner, notice, command, tip, kill, chat, compose, hint};
}

area overlayAt(int viewH) { return {8, viewH - kOverlayRise, kOverlayW, kOverlayH}; }

int chatColumn(int viewW, int viewH) {
  return std::max(1, (columnsOf(viewW, viewH).colRight - kColumnX) / kCharW);
}

layout layOut(const scene& s) {
  layout L;
  const int vw = s.viewW, vh = s.viewH;
  const columns c = columnsOf(vw, vh);
  const int statsX = vw - kStatsW - kStatsRight;
  L.stats = {statsX, 10, kStatsW, 102};
  L.minimap = c.minimap;
  L.board = {statsX, kBoardTop, kStatsW, c.minimap.y - kGap - kBoardTop};
  if (s.overlay) L.overlay = overlayAt(vh);
  L.hint = {vw / 2 - 256, vh - 16, 512, 13};
  L.weapon = {14, c.wide ? 14 : 40, kWeaponW, kWeaponH};

  // The bar: beside the weapon panel when wide, above it when narrow; centred where it fits.
  const int topL = c.wide ? L.weapon.right() + kGap : 14, topR = statsX - kGap;
  if (s.maxEnergy > 0 && std::isfinite(s.maxEnergy)) {
    const double fw = std::min(kBarScale * s.maxEnergy + 6, static_cast<double>(topR - topL));
    L.barScale = (fw - 6) / s.maxEnergy;
    const double x = std::max<double>(topL, std::min(vw / 2.0 - fw / 2, topR - fw));
    L.barX = x + 3;
    const int x0 = static_cast<int>(std::floor(x));
    L.bar = {x0, 7, static_cast<int>(std::ceil(x + fw)) - x0, 26};
  }

  // The zone of the centred texts: the top centre and the middle when wide, below the weapon
  // panel in a stack when narrow.
  const int zoneL = c.wide ? c.colRight + kGap : 14;
  const int zoneR = c.wide ? c.minimap.x - kGap : c.colRight;
  const int zoneW = zoneR - zoneL;
  const int base = vh - 60 - (s.overlay ? kOverlayH : 0);  // the newest chat row's baseline
  const int chatFloor = base + kLineH - kAscent;             // and its bottom
  const int minChat = std::min(s.chatRows, 2), allChat = std::min(s.chatRows, kChatLines);
  auto chatNeed = [](int n) { return n > 0 ? rowsHeight(n, kChatPitch) + kGap : 0; };

  L.modeChars = std::max(0, ((c.wide ? topR : zoneR) - (c.wide ? topL : zoneL)) / kCharW);
  L.noticeChars = std::max(0, (zoneW - kNoticePad) / kCharW);
  L.commandChars = std::max(1, zoneW / kCharW);
  L.tipChars = std::max(1, (zoneW - kTipPad) / kCharW);
  int tipRows = 0, tipWidest = 0;
  if (!s.tip.empty()) {
    const std::vector<std::string_view> rows = wrapRows(s.tip, L.tipChars);
    tipRows = static_cast<int>(rows.size());
    for (std::string_view r : rows) tipWidest = std::max(tipWidest, static_cast<int>(base::RuneCount(r)));
  }
  // Places the texts shown in order down the zone; a wide view keeps each at its own height
  // where that lies below the one above. Returns the stack's bottom.
  enum { kMode, kBanner, kNotice, kCommand, kTip, kTexts };
  bool shown[kTexts] = {s.modeRows > 0, s.bannerW > 0 && s.bannerH > 0, s.noticeChars > 0, s.commandChars > 0,
                        tipRows > 0};
  auto stack = [&]() {
    int cursor = L.weapon.bottom() + kGap;
    L.mode = L.banner = L.notice = L.command = L.tip = area{};
    if (shown[kMode]) {
      const int mL = c.wide ? topL : zoneL, mR = c.wide ? topR : zoneR;
      const int w = kCharW * std::min(s.modeChars, L.modeChars);
      L.modeCx = std::max(mL + w / 2, std::min(vw / 2, mR - (w + 1) / 2));
      L.mode = {L.modeCx - w / 2, c.wide ? 63 : cursor, w, s.modeRows > 1 ? 16 + kLineH : kLineH};
      cursor = std::max(cursor, L.mode.bottom() + kGap);
    }
    auto next = [&](area& a, int w, int h, int y) {
      a = {placeIn(vw / 2, w, zoneL, zoneR), c.wide ? std::max(y, cursor) : cursor, w, h};
      cursor = a.bottom() + kGap;
    };
    if (shown[kBanner]) next(L.banner, std::min(s.bannerW, zoneW), s.bannerH, vh / 3 - s.bannerH / 2);
    if (shown[kNotice]) next(L.notice, kCharW * std::min(s.noticeChars, L.noticeChars) + kNoticePad, 30, vh / 3 - 12);
    if (shown[kCommand]) {
      next(L.command, kCharW * std::max(7, std::min(s.commandChars, L.commandChars)), 20 + kLineH, vh / 2 - 25);
    }
    if (shown[kTip]) {
      const int h = 28 + kChatPitch * (tipRows - 1);
      next(L.tip, kCharW * tipWidest + kTipPad, h, vh - 34 - h);
    }
    return cursor - kGap;
  };
  // Too many at once for the room: the least needed give way, the mode line first, then the
  // tip, the notice and the banner; the command being typed stays. The room ends above the hint
  // line when wide, and above chat's two newest rows when narrow.
  const int room = c.wide ? vh - 34 : chatFloor - chatNeed(minChat);
  for (int drop : {kMode, kTip, kNotice, kBanner}) {
    if (stack() <= room) break;
    shown[drop] = false;
  }
  const int cursor = std::max(stack(), L.weapon.bottom()) + kGap;

  // The left column, from the top down to the chat line being typed: the kill feed at its place
  // when there is room, the newest chat rows below it; the two share what room there is, chat
  // keeping its two newest rows.
  const int colTop = c.wide ? L.weapon.bottom() + kGap : cursor;
  const int colW = c.colRight - kColumnX;
  if (s.composing) {
    L.composeChars = std::max(1, colW / kCharW);
    L.compose = {kColumnX, base + 22 - kAscent, colW, kLineH};
  }
  int k = std::min(s.killLines, 64);
  while (k > 0 && colTop + rowsHeight(k, kKillPitch) + chatNeed(minChat) > chatFloor) k--;
  int chatLimit = c.wide ? std::max(colTop, kChatTop) : colTop;
  if (k > 0) {
    const int hi = chatFloor - chatNeed(allChat) - rowsHeight(k, kKillPitch);
    const int top = std::max(colTop, std::min(c.wide ? kKillTop : colTop, hi));
    L.kill = {kColumnX, top, colW, rowsHeight(k, kKillPitch)};
    L.killRows = k;
    L.killChars = std::max(1, colW / kCharW);
    chatLimit = std::max(chatLimit, L.kill.bottom() + kGap);
  }
  int n = 0;
  while (n < s.chatRows && base - kChatPitch * n - kAscent >= chatLimit) n++;
  L.chatBase = base;
  L.chatRows = n;
  if (n > 0) L.chat = {kColumnX, base - kChatPitch * (n - 1) - kAscent, colW, rowsHeight(n, kChatPitch)};
  return L;
}

std::vector<std::string_view> wrapRows(std::string_view s, int maxChars) {
  std::vector<std::string_view> rows;
  maxChars = std::max(maxChars, 1);
  size_t start = 0;
  while (start < s.size()) {
    // Walk maxChars characters; remember the last blank met past the row's first half, so that
    // a short word before a long one does not take a row of its own.
    size_t at = start, blank = std::string_view::npos;
    int count = 0;
    while (at < s.size() && count < maxChars) {
      if (s[at] == ' ' && 2 * count >= maxChars) blank = at;
      auto [r, n] = base::DecodeRune(s.substr(at));
      (void)r;
      at += static_cast<size_t>(n > 0 ? n : 1);
      count++;
    }
    if (at >= s.size()) {
      rows.push_back(s.substr(start));
      break;
    }
    if (s[at] == ' ') blank = at;  // the row ends right before a blank
    if (blank != std::string_view::npos && blank > start) {
      rows.push_back(s.substr(start, blank - start));
      start = blank + 1;
    } else {
      rows.push_back(s.substr(start, at - start));
      start = at;
    }
  }
  return rows;
}

std::string_view headChars(std::string_view s, int maxChars) {
  size_t at = 0;
  for (int k = 0; k < maxChars && at < s.size(); k++) {
    auto [r, n] = base::DecodeRune(s.substr(at));
    (void)r;
    at += static_cast<size_t>(n > 0 ? n : 1);
  }
  return s.substr(0, at);
}

std::string_view tailChars(std::string_view s, int maxChars) {
  const size_t n = base::RuneCount(s);
  if (n <= static_cast<size_t>(std::max(maxChars, 0))) return s;
  const std::string_view head = headChars(s, static_cast<int>(n - static_cast<size_t>(std::max(maxChars, 0))));
  return s.substr(head.size());
}

}  // namespace render::hud
