// One tick of play, in a fixed order: menu sounds, the bench follow-up, screenshot runs, the
// title card, the chat line, the menu keys, then either the open menu (the local arena pumped
// with 0, so a host's open menu freezes the match) or flight, and the client refresh.
#include <algorithm>
#include <cctype>
#include <chrono>

#include "base/utf8.h"
#include "protocol/messages.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/update_util.h"

namespace render {

using detail::cmd;
using detail::kDt;
using detail::upper;
using platform::IsKeyJustPressed;
using platform::IsKeyPressed;
using platform::Key;

namespace {

constexpr size_t kMaxChatInput = protocol::kMaxChatRunes;

bool anyKeyJustPressed() {
  for (int k = 0; k < platform::kKeyCount; k++) {
    if (platform::IsKeyJustPressed(static_cast<Key>(k))) return true;
  }
  return false;
}



}  // namespace



// Without a pump there is no local arena to step, and this does nothing.
void Game::hostTick(double dt) {
  if (pump) pump(dt);
}


base::Status Game::Update() {
  if (shouldQuit) {
    Shutdown();
    return platform::Termination();
  }
  // Made on the first tick that is not muted, so sfx can still be null and each use below checks
  // it.
  if (!muted && !sfx) sfx = sound::newSFX();
  if (sfx) sfx->poll();
  if (!lcLost.empty()) backToLauncher();
  if (phase == 1) {
    updateLauncher();
    return base::Ok();
  }
  // Compares with the state at the previous tick, so the closing sound comes one tick after the
  // menu shut, whichever code shut it.
  if (prevMenuOpen && !menuOpen && sfx) playUI(sfx->menuExit, 0.5);
  prevMenuOpen = menuOpen;
  syncElimination();
  // A screenshot run flies on a fixed input and returns before any key or mouse button is looked
  // at.
  if (!shotPath.empty()) {
    if (controlledID != 0) {
      sim::Input in;
      in.Thrust = in.Right = in.Fire = in.Afterburner = true;
      tickInput = in;
      sendInput(in);
    }
    advance();
    return base::Ok();
  }
  // The match is not pumped behind the title card, and the press that hides it does nothing else.
  if (titleScreen) {
    if (anyKeyJustPressed() || platform::IsMouseButtonJustPressed(platform::MouseButton::Left)) titleScreen = false;
    return base::Ok();
  }
  if (chatTyping) {
    updateChatInput();
    // The match goes on while a line is typed, so the ship is sent an empty input rather than its
    // last one or the letters as flight keys.
    if (controlledID != 0) {
      tickInput = sim::Input{};
      sendInput(tickInput);
    }
    advance();
    return base::Ok();
  }
  // Shift held at this press decides who reads the line. Returning here keeps the same Enter from
  // reaching updateChatInput, which would close the empty line at once.
  if (!menuOpen && IsKeyJustPressed(Key::Enter)) {
    chatTyping = true;
    chatTeam = IsKeyPressed(Key::LeftShift) || IsKeyPressed(Key::RightShift);
    chatInput.clear();
    return base::Ok();
  }
  if (IsKeyJustPressed(Key::F3)) showStats = !showStats;
  if (IsKeyJustPressed(Key::F5)) sendCmd(cmd(detail::CmdReload));
  // Escape backs out one layer a press: open popups first, then a sub-page to the front page, then
  // the menu itself. Staged choices survive the closing of a popup but not a change of page.
  if (IsKeyJustPressed(Key::Escape)) {
    auto closePopups = [this] {
      openDropdown.clear();
      openMenuDD.clear();
      confirm.reset();
      itemMsg.clear();
    };
    if (!menuOpen) {
      menuOpen = true;
      menuPage = menuFocus = 0;
      closePopups();
      staged.clear();
    } else if (!openDropdown.empty() || !openMenuDD.empty() || confirm) {
      closePopups();
    } else if (menuPage != 0) {
      menuPage = menuFocus = 0;
      staged.clear();
    } else {
      menuOpen = false;
      menuPage = menuFocus = 0;
      closePopups();
      staged.clear();
    }
  }
  if (menuOpen) {
    updateMenu();
    // A pump of 0 lets the arena take the menu's commands without moving the world. The input
    // recorder is not called on this path, so playback sees an idle tick rather than a step.
    hostTick(0);
    refresh();
    ageCosmetics(kDt);
    return base::Ok();
  }
  if (controlledID == 0) handleSpectatorClicks();
  if (freeCam) {
    panFreeCam();
  } else if (controlledID != 0) {
    tickInput = readInput();
    sendInput(tickInput);
  }
  advance();
  return base::Ok();
}

void Game::advance() {
  const auto start = std::chrono::steady_clock::now();
  // The recorder must hear of the input before the pump: Recorder::Record opens the step to which
  // the commands applied during that pump are assigned.
  if (recInput) recInput(tickInput);
  // Cleared so that a later tick which reads no input, as with the free camera, records an empty
  // one instead of repeating this one.
  tickInput = sim::Input{};
  hostTick(kDt);
  refresh();
  updateBulletTrails();
  emitExhaust();
  emitBombTrails();
  updateThrustTimers();
  updateEngineSounds();
  ageCosmetics(kDt);
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  updateMs = static_cast<double>(us.count()) / 1000;
}




void Game::updateChatInput() {
  if (IsKeyJustPressed(Key::Escape)) {
    chatTyping = false;
    chatInput.clear();
    return;
  }
  if (IsKeyJustPressed(Key::Enter)) {
    // sendChatLine reads the first character without a check, so a line of nothing but spaces must
    // stop here.
    const std::string line(base::TrimSpace(chatInput));
    if (!line.empty()) sendChatLine(line);
    chatTyping = false;
    chatInput.clear();
    return;
  }
  // Typed characters and Backspace presses in the order they came, however fast.
  for (char32_t c : platform::CurrentInput().Edits()) {
    if (c == platform::Input::kBackspaceEdit) {
      if (chatInput.empty()) continue;
      const auto [r, size] = base::DecodeLastRune(chatInput);
      (void)r;
      // Removes the whole last character, which may be several bytes; taking at least one byte
      // makes sure the line shrinks.
      chatInput.resize(chatInput.size() - static_cast<size_t>(std::max(size, 1)));
      continue;
    }
    // Drops control characters, among them code 1, which creditText would draw as a coin.
    if (c < 32) continue;
    // The limit counts characters, not bytes, and further ones are dropped while Backspace still
    // works.
    if (static_cast<size_t>(base::RuneCount(chatInput)) >= kMaxChatInput) continue;
    base::EncodeRune(&chatInput, c);
  }
}

void Game::sendChatLine(const std::string& line) {
  if (line[0] != '/') {
    protocol::Command c = cmd(detail::CmdChat);
    c.Text = line;
    c.Team = chatTeam;
    sendCmd(c);
    return;
  }
  const std::string rest = line.substr(1);
  const size_t sp = rest.find(' ');
  // The command word matches in any case, while the argument keeps its own: "/Admin Abc" gives
  // ADMIN and "Abc". With no space, find returns npos, the word is the whole rest and the argument
  // is empty.
  const std::string word = upper(rest.substr(0, sp));
  const std::string arg = sp == std::string::npos ? "" : std::string(base::TrimSpace(rest.substr(sp + 1)));
  if (word == "ADMIN") {
    if (arg.empty()) {
      noticeText = "USAGE: /admin <password>";
      noticeTimer = 2;
      return;
    }
    protocol::Command c = cmd(detail::CmdAdminAuth);
    c.Text = arg;
    sendCmd(c);
    return;
  }
  // An unknown slash line is not sent as chat, so a mistyped login stays off the other players'
  // screens.
  noticeText = "UNKNOWN COMMAND";
  noticeTimer = 2;
}

void Game::handleSpectatorClicks() {
  // A click lands where the button comes up, on the board as last drawn, which may have
  // re-sorted since the press.
  if (!platform::IsMouseButtonJustReleased(platform::MouseButton::Left)) return;
  for (const scoreRow& r : scoreRows) {
    if (!hover(r.MinX, r.MinY, r.MaxX, r.MaxY)) continue;
    menuClick();
    // The player's own row takes back control and another row is watched. If the latest snapshot
    // lacks that ship, or there is none yet, the click sounds but changes nothing.
    if (r.shipID == playerID) {
      resumeControl();
    } else if (const snapshot::Ship* s = snap ? snap->ShipByID(r.shipID) : nullptr) {
      spectate(*s);
    }
    return;
  }
}

void Game::resetAll() {
  sendCmd(cmd(detail::CmdResetAll));
  // A spectating player is also taken off the bench, and control switches here at once without
  // waiting for a reply.
  if (controlledID == 0) {
    protocol::Command c = cmd(detail::CmdSpectate);
    c.Benched = false;
    sendCmd(c);
    controlledID = playerID;
  }
  focusID = playerID;
  freeCam = false;
  if (sfx) playUI(sfx->reset, 0.7);
}

void Game::resetServer() {
  sendCmd(cmd(detail::CmdResetServer));
  if (sfx) playUI(sfx->reset, 0.7);
}

}  // namespace render
