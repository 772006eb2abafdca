// The launcher's tick: music, the version check, pending starts and joins, then the page.
#include <utility>

#include "base/utf8.h"
#include "client/client.h"
#include "render/game.h"
#include "render/launcher/cycles.h"
#include "transport/address.h"
#include "ui/hit.h"
#include "ui/input.h"

namespace render {
namespace {

// A new pilot has no credits, an empty log and the start hull alone.
bool flownPilot(const client::Client& c) {
  if (c.Money() != 0 || !c.PilotLog().empty()) return true;
  int hulls = 0;
  for (const loadout::Loadout& l : c.Loadouts()) hulls += c.OwnsHull(l.HullType) ? 1 : 0;
  return hulls > 1;
}

using platform::Key;

constexpr double kPageSound = 0.5;
constexpr double kPickSound = 0.4;
constexpr double kMusicVolume = 0.55;

std::string trimmed(const std::string& s) { return std::string(base::TrimSpace(s)); }

bool escape() { return ui::keyJust({Key::Escape}); }
bool enter() { return ui::keyJust({Key::Enter, Key::KPEnter}); }

}  // namespace

std::unique_ptr<Game> Game::NewLauncher(std::shared_ptr<Launcher> hooks) {
  auto g = std::make_unique<Game>();
  g->phase = 1;
  if (!hooks) hooks = std::make_shared<Launcher>();
  g->launcher = hooks;
  g->lcOnlineAddr = hooks->OnlineAddr;
  g->lcHostIP = hooks->HostIP;
  g->lcHostMaps = hooks->HostMaps;
  g->lcMusic = hooks->Music;
  g->lcFont = hooks->Font;
  g->lcVer = hooks->Version;
  if (hooks->CheckVersion) g->lcVerCh = hooks->CheckVersion();
  g->setLauncherStyle(hooks->Style);
  return g;
}

bool Game::needsUpdate() const {
  return !lcVer.empty() && lcVer != "dev" && !lcLatestVer.empty() && lcLatestVer != lcVer;
}

void Game::pageSound() const {
  if (sfx) playUI(sfx->menuExit, kPageSound);
}

void Game::goPage(int page) {
  lcPage = page;
  lcError.clear();
}

void Game::updateLauncher() {
  if (!muted && sfx && !lcMusicStarted) {
    sfx->playMusic(lcMusic, kMusicVolume);
    lcMusicStarted = true;
  }
  if (lcVerCh) {
    if (auto v = lcVerCh->TryTake()) {
      lcVerCh.reset();
      if (!v->Err) lcLatestVer = v->Latest;
    }
  }
  if (lcStartCh || lcConnectCh) {
    const bool connecting = !lcStartCh;
    std::shared_ptr<startChan>& ch = connecting ? lcConnectCh : lcStartCh;
    if (auto r = ch->TryTake()) {
      ch.reset();
      if (r->Err) {
        const bool flying = connecting && (r->PilotFlying || r->PilotClosing);
        lcFlying.closing = r->PilotClosing;
        if (flying && lcFlying.again(flyingRetry::clock::now())) return;
        lcFlying.until.reset();
        lcError = connecting && r->PilotInAnotherGame ? kFlyingElsewhereText : flying ? kFlyingText : r->Err->Text();
        if (connecting && lcConnectReplaces) showKeptToken();
        return;
      }
      lcFlying.until.reset();
      handOver(std::move(r->Result), connecting);
      return;
    }
    if (escape()) cancelWait(connecting);
    return;
  }
  if (lcFlying.active()) {
    waitToAskAgain();
    return;
  }
  switch (lcPage) {
    case 0: launcherHome(); break;
    case 1: launcherMulti(); break;
    case 3: launcherHost(); break;
    default: launcherConnect(); break;
  }
}

void Game::cancelWait(bool connecting) {
  // A join ends and closes its connection; a start is shut down once it has started. Either
  // way its one result is never read.
  std::shared_ptr<startChan>& ch = connecting ? lcConnectCh : lcStartCh;
  if (ch) ch->Cancel();
  ch.reset();
  lcError = connecting && lcFlying.active() ? kFlyingCancelledText : kCancelledText;
  lcFlying.until.reset();
  if (connecting && lcConnectReplaces) showKeptToken();
}

void Game::waitToAskAgain() {
  if (escape()) {
    cancelWait(true);
    return;
  }
  if (flyingRetry::clock::now() < lcFlying.next) return;
  if (!launcher->Connect) {
    lcFlying.until.reset();
    lcError = kFlyingText;
    return;
  }
  lcConnectCh = launcher->Connect(lcConnectAddr, lcConnectName, lcConnectToken);
}

void Game::handOver(LaunchResult r, bool remote) {
  if (remote && r.Client) keepToken(*r.Client);
  onShutdown = r.Shutdown;
  lcOwner = std::move(r.Owner);
  attach(r.Client, remote ? nullptr : std::move(r.Pump));
}

void Game::backToLauncher() {
  if (sfx) {
    sfx->setEngineVol(0);
    sfx->setAfterburnerVol(0);
  }
  lcError = std::exchange(lcLost, {});
  lcPage = 2;
  lcFocus = 0;
  // A new pilot's join saved its token under this address: show it, so CONNECT resumes that
  // pilot instead of starting another and overwriting the saved one.
  loadToken();
  lcMusicStarted = false;
  menuOpen = prevMenuOpen = false;
  onShutdown = nullptr;
  pump = nullptr;
  snap = nullptr;
  cl = nullptr;
  lcOwner.reset();  // closes the connection
  phase = 1;
}

// A host takes any token it does not know as the key of a new, empty pilot, and says nothing of
// it. So a token changed by hand replaces the one kept for the address only when the host brought
// back a pilot that has flown: one stray key would otherwise put the kept pilot out of reach. A
// new pilot asked for with a blank field replaces it once the player has agreed to that.
void Game::keepToken(const client::Client& c) {
  const std::string& got = c.Token();
  if (got.empty() || !launcher->SaveToken) return;
  const std::string kept = launcher->LoadToken ? launcher->LoadToken(lcConnectAddr) : "";
  const bool handEdited = lcConnectToken != kept;
  if (!kept.empty() && got != kept && handEdited && !flownPilot(c) && !lcConnectReplaces) return;
  launcher->SaveToken(lcConnectAddr, got);
}

void Game::launcherHome() {
  const lcLayout l = launcherLayout();
  if (escape()) {
    shouldQuit = true;
    return;
  }
  if (ui::clicked(l.homeSingle)) {
    beginSingle();
  } else if (ui::clicked(l.homeMulti)) {
    goPage(1);
    pageSound();
  } else if (ui::clicked(l.homeQuit)) {
    shouldQuit = true;
  }
}

void Game::launcherMulti() {
  const lcLayout l = launcherLayout();
  const bool update = needsUpdate();
  if (escape()) {
    goPage(0);
  } else if (!lcOnlineAddr.empty() && ui::clicked(l.mpOnline)) {
    if (update) {
      lcError = "Update required: server runs " + lcLatestVer + ", you have " + lcVer + ". Click UPDATE.";
      return;
    }
    lcAddr = lcOnlineAddr;
    lcAddrLocked = true;
    openConnectPage(2);
  } else if (update && launcher->OpenDownloads && ui::clicked(l.mpUpdate)) {
    launcher->OpenDownloads();
  } else if (ui::clicked(l.mpDirect)) {
    lcAddrLocked = false;
    openConnectPage(1);
  } else if (launcher->StartHost && ui::clicked(l.mpHost)) {
    goPage(3);
    lcFocus = 2;
  } else if (ui::clicked(l.mpBack)) {
    goPage(0);
  }
}

void Game::openConnectPage(int focus) {
  goPage(2);
  lcFocus = focus;
  loadToken();
  pageSound();
}

void Game::loadToken() {
  if (launcher->LoadToken) lcToken = launcher->LoadToken(trimmed(lcAddr));
  lcTokenAddr = lcAddr;
}

void Game::showKeptToken() {
  // With the focus the field would show marks, not which pilot is kept.
  if (lcFocus == 3) lcFocus = 0;
  loadToken();
}

void Game::syncToken() {
  if (lcFocus == 3 || !launcher->LoadToken || lcAddr == lcTokenAddr) return;
  loadToken();
}

void Game::launcherConnect() {
  const lcLayout l = launcherLayout();
  if (lcConfirmWipe) {
    const lcConfirm c = lcConfirmRects();
    if (ui::clicked(c.forget)) {
      lcConfirmWipe = false;
      pageSound();
      if (std::exchange(lcConfirmConnect, false)) {
        // The kept token goes only when the new pilot's comes in to take its place.
        beginConnect(true);
        return;
      }
      if (launcher->WipeToken) launcher->WipeToken(trimmed(lcAddr));
      lcToken.clear();
      lcTokenAddr = lcAddr;
    } else if (ui::clicked(c.cancel) || escape()) {
      lcConfirmWipe = false;
      if (std::exchange(lcConfirmConnect, false)) showKeptToken();
    }
    return;
  }
  if (escape()) {
    goPage(1);
    lcFocus = 0;
    return;
  }
  if (ui::leftJustPressed()) {
    if (!lcAddrLocked && ui::hover(l.connAddr)) {
      lcFocus = 1;
    } else if (ui::hover(l.connName)) {
      lcFocus = 2;
    } else if (ui::hover(l.connToken)) {
      lcFocus = 3;
    } else {
      lcFocus = 0;
    }
  }
  if (ui::keyJust({Key::Tab})) {
    lcFocus = lcFocus % 3 + 1;
    if (lcAddrLocked && lcFocus == 1) lcFocus = 2;
  }
  editFocusedField();
  syncToken();
  if (!lcToken.empty() && ui::clicked(l.connForget)) {
    lcConfirmWipe = true;
    lcConfirmConnect = false;
    return;
  }
  if (ui::clicked(l.connGo) || (lcFocus != 0 && enter())) {
    beginConnect();
    return;
  }
  if (ui::clicked(l.connBack)) {
    goPage(1);
    lcFocus = 0;
  }
}

cycleSpec Game::lcCycleSpec() {
  const lcLayout l = launcherLayout();
  cycleSpec s;
  switch (lcOpenCycle) {
    case 1:
      s.rect = l.hostMapCycle;
      for (const HostMap& m : lcHostMaps) s.labels.push_back(m.Label);
      s.current = lcHostMapIdx;
      s.pick = [this](int i) { lcHostMapIdx = i; };
      break;
    case 2:
      s.rect = l.hostModeCycle;
      for (const launcherMode& m : launcherModes) s.labels.push_back(m.label);
      s.current = lcHostMode;
      s.pick = [this](int i) { lcHostMode = i; };
      break;
    case 3:
      s.rect = l.hostBotsCycle;
      for (int i = 0; i <= 16; i++) s.labels.push_back(std::to_string(i));
      s.current = lcHostBots;
      s.pick = [this](int i) { lcHostBots = i; };
      break;
    case 4:
      s.rect = l.hostMaxCycle;
      for (int i = 1; i <= 32; i++) s.labels.push_back(std::to_string(i));
      s.current = lcHostMax - 1;
      s.pick = [this](int i) { lcHostMax = i + 1; };
      break;
    default:
      s.pick = [](int) {};
      break;
  }
  return s;
}

std::vector<platform::Rect> Game::lcOpenCells(const cycleSpec& s) const {
  return lcCycleCells(s.rect, static_cast<int>(s.labels.size()), static_cast<int>(viewW),
                      static_cast<int>(viewH));
}

// A click on a cycle: the outer 34 pixels step it, the middle opens its list.
int Game::cycleHit(const platform::Rect& r, int open) {
  if (!ui::clicked(r)) return 0;
  const int x = ui::cursorX();
  if (x < r.MinX + 34) return -1;
  if (x < r.MaxX - 34) {
    lcOpenCycle = open;
    return 0;
  }
  return 1;
}

void Game::launcherHost() {
  if (lcOpenCycle != 0) {
    const cycleSpec s = lcCycleSpec();
    if (escape()) {
      lcOpenCycle = 0;
      return;
    }
    const std::vector<platform::Rect> cells = lcOpenCells(s);
    for (size_t i = 0; i < cells.size(); i++) {
      if (ui::clicked(cells[i])) {
        s.pick(static_cast<int>(i));
        lcOpenCycle = 0;
        if (sfx) playUI(sfx->menuExit, kPickSound);
        return;
      }
    }
    if (ui::leftJustPressed()) {
      bool over = false;
      for (const platform::Rect& c : cells) over = over || ui::hover(c);
      if (!over) lcOpenCycle = 0;
    }
    return;
  }
  const lcLayout l = launcherLayout();
  if (escape()) {
    goPage(1);
    lcFocus = 0;
    return;
  }
  if (ui::leftJustPressed()) {
    lcFocus = ui::hover(l.hostName) ? 2 : ui::hover(l.hostPort) ? 4 : 0;
  }
  if (ui::keyJust({Key::Tab})) lcFocus = lcFocus == 2 ? 4 : 2;
  editFocusedField();
  if (!lcHostMaps.empty()) {
    const int n = static_cast<int>(lcHostMaps.size());
    if (int d = cycleHit(l.hostMapCycle, 1)) lcHostMapIdx = ((n + lcHostMapIdx + d) % n + n) % n;
  }
  if (int d = cycleHit(l.hostModeCycle, 2)) lcHostMode = (lcHostMode + d + 4) % 4;
  if (int d = cycleHit(l.hostBotsCycle, 3)) lcHostBots = std::clamp(lcHostBots + d, 0, 16);
  if (int d = cycleHit(l.hostMaxCycle, 4)) lcHostMax = std::clamp(lcHostMax + d, 1, 32);
  if (ui::clicked(l.hostStart) || (lcFocus != 0 && enter())) {
    beginHost();
    return;
  }
  if (ui::clicked(l.hostBack)) {
    goPage(1);
    lcFocus = 0;
  }
}

void Game::editFocusedField() {
  std::string* field = nullptr;
  size_t limit = 0;
  bool digitsOnly = false;
  switch (lcFocus) {
    case 1: field = &lcAddr, limit = 64; break;
    case 2: field = &lcName, limit = protocol::kMaxCallsignBytes; break;
    case 3: field = &lcToken, limit = 64; break;
    case 4: field = &lcHostPort, limit = 5, digitsOnly = true; break;
    default: return;
  }
  // Typed characters and Backspace presses in the order they came, however fast.
  for (char32_t c : platform::CurrentInput().Edits()) {
    if (c == platform::Input::kBackspaceEdit) {
      if (!field->empty()) field->pop_back();
      continue;
    }
    const bool ok = digitsOnly ? (c >= U'0' && c <= U'9') : (c >= 32 && c <= 126);
    if (ok && field->size() < limit) field->push_back(static_cast<char>(c));
  }
}

void Game::beginSingle() {
  if (!launcher->StartSingle) return;
  lcError.clear();
  lcLoadingMsg.clear();
  lcStartCh = launcher->StartSingle();
}

void Game::beginHost() {
  if (!launcher->StartHost) return;
  const std::string port = trimmed(lcHostPort);
  if (port.empty()) {
    lcError = kNoPortText;
    return;
  }
  if (!transport::ValidPort(port)) {
    lcError = kBadPortText;
    return;
  }
  HostOptions h;
  h.Name = trimmed(lcName);
  h.Port = port;
  if (lcHostMapIdx >= 0 && lcHostMapIdx < static_cast<int>(lcHostMaps.size())) {
    h.MapPath = lcHostMaps[static_cast<size_t>(lcHostMapIdx)].Path;
  }
  h.Mode = launcherModes[lcHostMode >= 0 && lcHostMode < 4 ? lcHostMode : 0].key;
  h.Bots = lcHostBots;
  h.MaxPlayers = lcHostMax;
  lcError.clear();
  lcLoadingMsg = "Starting LAN host ...";
  lcStartCh = launcher->StartHost(h);
}

void Game::beginConnect(bool replacing) {
  const std::string addr = trimmed(lcAddr);
  if (addr.empty() || !launcher->Connect) {
    lcError = "Enter a server address (host:port).";
    return;
  }
  // A port that is out of range or not a number is named here, never dialled.
  if (base::Status ok = transport::CheckAddress(addr); !ok) {
    lcError = ok.error().Text();
    return;
  }
  const std::string token = trimmed(lcToken);
  // A blank field makes a new pilot, whose token can only take the place of the one kept for
  // the address: the player is asked first, as FORGET asks.
  if (!replacing && token.empty() && launcher->LoadToken && !launcher->LoadToken(addr).empty()) {
    lcConfirmWipe = lcConfirmConnect = true;
    return;
  }
  lcError.clear();
  lcFlying.until.reset();
  lcConnectAddr = addr;
  lcConnectName = trimmed(lcName);
  lcConnectToken = token;
  lcConnectReplaces = replacing;
  lcConnectCh = launcher->Connect(addr, lcConnectName, lcConnectToken);
}

}  // namespace render
