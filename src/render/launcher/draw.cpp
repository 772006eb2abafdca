// One launcher frame: the backdrop, then the loading screen of a pending start or join, or the
// current page on the same rectangles its update tests.
#include <string>

#include "base/utf8.h"
#include "render/game.h"
#include "render/launcher/text.h"
#include "transport/address.h"
#include "ui/draw.h"

namespace render {
namespace {

constexpr Color kHeading{150, 200, 255, 255};
constexpr Color kLabel{180, 188, 214, 255};
constexpr Color kError{235, 130, 120, 255};
constexpr Color kHint{120, 126, 150, 255};

std::string trimmedField(const std::string& s) { return std::string(base::TrimSpace(s)); }

void label(const platform::Image& dst, const platform::Rect& box, std::string_view text) {
  lcText(dst, text, box.MinX, box.MinY - 6, kLabel);
}

}  // namespace

void Game::drawLauncher(const platform::Image& dst) {
  tick++;
  drawLauncherBackdrop(dst);
  const int cx = static_cast<int>(viewW) / 2;
  if (lcStartCh) {
    const std::string title = lcLoadingMsg.empty() ? "Launching single player ..." : lcLoadingMsg;
    const bool host = title.rfind("Starting LAN host", 0) == 0;
    drawLauncherLoading(dst, cx, title,
                        host ? "Building the arena and opening the LAN port." : "Building the arena, just a moment.");
    return;
  }
  // A big map's answer takes minutes over a slow link: how much of it has come shows it coming,
  // also for an ask made again by itself once the host has let the pilot go.
  const uint64_t of = lcConnectCh ? lcConnectCh->Progress.Announced.load(std::memory_order_relaxed) : 0;
  const uint64_t have = lcConnectCh ? lcConnectCh->Progress.Received.load(std::memory_order_relaxed) : 0;
  if (lcFlying.active() && of == 0) {
    const long left = lcFlying.secondsLeft(flyingRetry::clock::now());
    if (lcFlying.closing) {
      drawLauncherLoading(dst, cx, closingWaitTitle(), closingWaitLine(left));
    } else {
      drawLauncherLoading(dst, cx, flyingWaitTitle(lcConnectAddr), flyingWaitLine(left));
    }
    return;
  }
  if (lcConnectCh) {
    drawLauncherLoading(dst, cx, "Connecting to " + lcConnectAddr + " ...",
                        of > 0 ? mapArrivingLine(have, of)
                               : "Reaching the server. This can take a few seconds on a slow link.",
                        have, of);
    return;
  }
  const lcLayout l = launcherLayout();
  switch (lcPage) {
    case 0: drawLauncherHome(dst, l); break;
    case 1: drawLauncherMP(dst, cx, l); break;
    case 3: drawLauncherHost(dst, cx, l); break;
    default: drawLauncherConnect(dst, cx, l); break;
  }
}

void Game::drawLauncherHome(const platform::Image& dst, const lcLayout& l) {
  const int mx = (l.homeSingle.MinX + l.homeSingle.MaxX) / 2;
  const int cy = static_cast<int>(viewH) / 2;
  drawLauncherTitle(dst, mx, cy - 200);
  drawCentered(dst, lcSlogan, mx, cy - 58, Color{150, 156, 184, 255});
  drawLauncherButton(dst, l.homeSingle, "SINGLE PLAYER", false);
  drawLauncherButton(dst, l.homeMulti, "MULTIPLAYER", false);
  drawLauncherButton(dst, l.homeQuit, "QUIT", false);
  if (!lcError.empty()) drawCentered(dst, lcError, mx, l.homeQuit.MaxY + 30, kError);
}

void Game::drawLauncherMP(const platform::Image& dst, int cx, const lcLayout& l) {
  const int cy = static_cast<int>(viewH) / 2;
  drawLauncherTitle(dst, cx, cy - 200);
  lcText(dst, "M U L T I P L A Y E R", cx - 73, cy - 110, kHeading);
  if (!lcOnlineAddr.empty()) {
    drawLauncherButton(dst, l.mpOnline, "PLAY ONLINE", false);
  } else {
    // This build names no public server.
    drawLauncherButton(dst, l.mpOnline, "PLAY ONLINE (no public server)", true);
  }
  drawLauncherButton(dst, l.mpDirect, "DIRECT CONNECT", false);
  drawLauncherButton(dst, l.mpHost, "HOST LAN GAME", !launcher->StartHost);
  drawLauncherButton(dst, l.mpBack, "<< BACK", false);
  if (needsUpdate() && launcher->OpenDownloads) drawLauncherButton(dst, l.mpUpdate, "UPDATE TO " + lcLatestVer, false);
  if (!lcError.empty()) drawCentered(dst, lcError, cx, l.mpUpdate.MaxY + 26, kError);
  drawLauncherVersion(dst, cx);
}

void Game::drawLauncherVersion(const platform::Image& dst, int cx) const {
  if (lcVer.empty()) return;
  const int y = static_cast<int>(viewH) - 24;
  if (needsUpdate()) {
    drawCentered(dst, "Vexal " + lcVer + "  -  update available: " + lcLatestVer, cx, y, lcStyle.accent);
  } else {
    drawCentered(dst, "Vexal " + lcVer, cx, y, Color{110, 116, 140, 255});
  }
}

void Game::drawLauncherConnect(const platform::Image& dst, int cx, const lcLayout& l) {
  lcText(dst, "M U L T I P L A Y E R", cx - 73, l.connAddr.MinY - 44, kHeading);
  label(dst, l.connAddr, lcAddrLocked ? "SERVER (OFFICIAL - ONLINE)" : "SERVER");
  label(dst, l.connName, "CALLSIGN");
  label(dst, l.connToken, "ACCOUNT TOKEN");
  drawField(dst, l.connAddr, lcAddr, lcFocus == 1, "host:port");
  drawField(dst, l.connName, lcName, lcFocus == 2, "You");
  // The account token is a secret: the page shows only enough of it to tell tokens apart, and
  // while it has the focus a mark for each character, so that every edit shows.
  drawField(dst, l.connToken, lcFocus == 3 ? tokenMarks(lcToken) : maskToken(lcToken), lcFocus == 3,
            "(blank = new pilot)");
  drawLauncherButton(dst, l.connForget, "FORGET", lcToken.empty());
  lcText(dst, "Saved per server, so reconnecting resumes your pilot. FORGET starts you fresh.", l.connToken.MinX,
         l.connToken.MaxY + 20, kHint);
  if (!launcher->TokenPath.empty()) {
    lcText(dst, "Stored at " + launcher->TokenPath, l.connToken.MinX, l.connToken.MaxY + 36, Color{96, 102, 126, 255});
  }
  drawLauncherButton(dst, l.connGo, "CONNECT", false);
  drawLauncherButton(dst, l.connBack, "<< BACK", false);
  // The question covers the page: the words of an earlier try would read as its answer.
  if (lcConfirmWipe) {
    drawLauncherConfirm(dst);
  } else if (!lcError.empty()) {
    drawCentered(dst, lcError, cx, l.connGo.MaxY + 28, kError);
  }
}

void Game::drawLauncherConfirm(const platform::Image& dst) {
  const lcConfirm c = lcConfirmRects();
  ui::fillRect(dst, {0, 0, static_cast<int>(viewW), static_cast<int>(viewH)}, Color{0, 0, 0, 150});
  ui::fillRect(dst, c.panel, Color{22, 26, 42, 252});
  ui::strokeRect(dst, c.panel, Color{220, 110, 110, 255}, 1.5f);
  const std::string addr = trimmedField(lcAddr);
  const std::string server = addr.empty() ? std::string("this server") : addr;
  const int mid = (c.panel.MinX + c.panel.MaxX) / 2;
  constexpr Color kAsk{255, 220, 220, 255}, kWhy{170, 176, 200, 255};
  if (lcConfirmConnect) {
    // Asked by CONNECT with the token field cleared: confirming connects at once. The old pilot
    // stays on the host, but once the new one is made its token is gone from this computer, and
    // the page never showed it whole to be written down.
    drawCentered(dst, "Join " + server + " as a new pilot?", mid, c.panel.MinY + 34, kAsk);
    drawCentered(dst, "Your old pilot stays on the host, but this computer stops", mid, c.panel.MinY + 58, kWhy);
    drawCentered(dst, "using it: once the new one is made, its token replaces the", mid, c.panel.MinY + 74, kWhy);
    drawCentered(dst, "old token in tokens.json (the launcher never shows it whole).", mid, c.panel.MinY + 90, kWhy);
    drawLauncherButton(dst, c.forget, "NEW PILOT", false);
  } else {
    drawCentered(dst, "Forget saved pilot for " + server + "?", mid, c.panel.MinY + 38, kAsk);
    lcText(dst, "Your next connect starts a brand-new pilot.", mid - 150, c.panel.MinY + 62, kWhy);
    drawLauncherButton(dst, c.forget, "FORGET PILOT", false);
  }
  drawLauncherButton(dst, c.cancel, "CANCEL", false);
}

void Game::drawLauncherHost(const platform::Image& dst, int cx, const lcLayout& l) {
  const int cy = static_cast<int>(viewH) / 2;
  drawLauncherTitle(dst, cx, cy - 250);
  lcText(dst, "H O S T   L A N   G A M E", cx - 87, l.hostName.MinY - 40, kHeading);
  label(dst, l.hostName, "CALLSIGN");
  drawField(dst, l.hostName, lcName, lcFocus == 2, "You");
  label(dst, l.hostPort, "PORT");
  drawField(dst, l.hostPort, lcHostPort, lcFocus == 4, "1-65535");  // a range, never a port
  label(dst, l.hostMapCycle, "MAP");
  const bool mapKnown = lcHostMapIdx >= 0 && lcHostMapIdx < static_cast<int>(lcHostMaps.size());
  drawCycle(dst, l.hostMapCycle, mapKnown ? lcHostMaps[static_cast<size_t>(lcHostMapIdx)].Label : "Default");
  label(dst, l.hostModeCycle, "MODE");
  drawCycle(dst, l.hostModeCycle, launcherModes[lcHostMode >= 0 && lcHostMode < 4 ? lcHostMode : 0].label);
  label(dst, l.hostBotsCycle, "BOTS");
  drawCycle(dst, l.hostBotsCycle, std::to_string(lcHostBots));
  label(dst, l.hostMaxCycle, "MAX PLAYERS");
  drawCycle(dst, l.hostMaxCycle, std::to_string(lcHostMax));
  const std::string port = trimmedField(lcHostPort);
  // Only a port the host can open is advertised; otherwise the line says why START HOST refuses.
  if (transport::ValidPort(port)) {
    drawCentered(dst,
                 "Friends connect to  " + (lcHostIP.empty() ? std::string("your LAN IP") : lcHostIP) + ":" + port +
                     "  via DIRECT CONNECT",
                 cx, l.hostBotsCycle.MaxY + 30, Color{120, 220, 160, 255});
  } else {
    drawCentered(dst, port.empty() ? kNoPortText : kBadPortText, cx, l.hostBotsCycle.MaxY + 30, kError);
  }
  lcText(dst, "Guests keep their progress on reconnect. Keep this window active.", cx - 227, l.hostBotsCycle.MaxY + 48,
         kHint);
  drawLauncherButton(dst, l.hostStart, "START HOST", false);
  drawLauncherButton(dst, l.hostBack, "<< BACK", false);
  if (!lcError.empty()) drawCentered(dst, lcError, cx, l.hostStart.MaxY + 26, kError);
  if (lcOpenCycle != 0) drawLauncherCycleList(dst);
}

void Game::drawLauncherLoading(const platform::Image& dst, int cx, const std::string& title, const std::string& sub,
                               uint64_t have, uint64_t of) {
  const int cy = static_cast<int>(viewH) / 2;
  drawLauncherTitle(dst, cx, cy - 150);
  drawCentered(dst, title, cx, cy, Color{220, 226, 248, 255});
  if (!sub.empty()) drawCentered(dst, sub, cx, cy + 20, Color{140, 146, 172, 255});
  drawLoadingBar(dst, cx, cy + 44, have, of);
  lcText(dst, "Press ESC to cancel", cx - 66, cy + 80, Color{160, 166, 192, 255});
}

}  // namespace render
