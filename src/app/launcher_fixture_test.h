// Fixtures of the launcher tests that drive the real hooks against a LAN host in this process:
// clicks and keys as a player gives them, a host keeping pilots, and the texts a frame draws.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/inprocess.h"
#include "app/tokens.h"
#include "app/testing_util.h"
#include "base/files.h"
#include "loadout/save.h"
#include "platform/recorder.h"
#include "render/game.h"
#include "render/game_fixture_test.h"
#include "server/account_writer.h"

namespace app::lctest {

using namespace std::chrono_literals;

// A click as a player gives it: press, an update, release over the same spot, an update.
inline void clickOn(render::Keys& keys, render::Game& g, const platform::Rect& r) {
  keys.in.OnCursor(r.MinX + 2, r.MinY + 2);
  keys.in.OnMouseButton(0, true);
  keys.tick(g);
  keys.in.OnMouseButton(0, false);
  keys.tick(g);
}

inline const std::string kKept = "0123456789abcdef0123456789abcdef";

// A pilot who has flown: credits on the start hull.
inline std::string flownRecord(int64_t money) {
  loadout::PilotSave p;
  p.Hull = "warbird";
  p.OwnedHulls = {"warbird"};
  p.Money = money;
  return server::encodeAccountRecord(p);
}

// A LAN host on a free port that keeps these pilots (token, record), with kKept saved for its
// loopback address in tokens.json; the address, or "" when it did not start.
inline std::string hostKeeping(const std::map<std::string, std::string>& pilots, std::optional<Started>& host) {
  if (!base::MakeDirs(std::filesystem::path(hostAccountsPath()).parent_path().string()) ||
      !base::WriteFileAtomic(hostAccountsPath(), server::encodeAccountsFile(pilots))) {
    ADD_FAILURE() << "cannot write " << hostAccountsPath();
    return "";
  }
  HostOptions opts;
  opts.Port = "0";
  auto started = startHost(apptest::QuickSingle(), opts);
  if (!started.ok()) {
    ADD_FAILURE() << started.error().Text();
    return "";
  }
  host.emplace(std::move(*started));
  const std::string addr = "127.0.0.1:" + host->hostAddr().substr(host->hostAddr().rfind(':') + 1);
  saveToken(addr, kKept);
  return addr;
}

// From the home page to the connect page for addr, the token field focused.
inline void toTokenField(render::Keys& keys, render::Game& g, const std::string& addr) {
  g.lcAddr = addr;
  clickOn(keys, g, g.launcherLayout().homeMulti);
  clickOn(keys, g, g.launcherLayout().mpDirect);
  clickOn(keys, g, g.launcherLayout().connToken);
}

// Updates, the host stepped meanwhile, until the connect begun ends in play or an error.
inline void awaitJoin(Started& host, render::Keys& keys, render::Game& g) {
  for (int k = 0; k < 2000 && g.phase != 0 && g.lcError.empty(); k++) {
    host.pump(1.0 / 120);
    keys.tick(g);
    std::this_thread::sleep_for(5ms);
  }
}

inline void backspaces(render::Keys& keys, render::Game& g, size_t n) {
  for (size_t i = 0; i < n; i++) {
    keys.press(platform::Key::Backspace);
    keys.tick(g);
    keys.release(platform::Key::Backspace);
    keys.tick(g);
  }
}

// The texts one drawing puts on a 1280 x 720 screen.
inline std::vector<std::string> textsOf(const std::function<void(const platform::Image&)>& draw) {
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  draw(platform::NewImage(1280, 720));
  std::vector<std::string> out;
  for (const platform::Call& call : rec.Calls()) {
    if (call.Op == platform::CallOp::DrawText) out.push_back(call.Text);
  }
  return out;
}

// The texts a frame of the launcher draws.
inline std::vector<std::string> drawnTexts(render::Game& g) {
  return textsOf([&](const platform::Image& dst) { g.drawLauncher(dst); });
}

inline bool drew(const std::vector<std::string>& texts, const std::string& t) {
  return std::find(texts.begin(), texts.end(), t) != texts.end();
}

// A key pressed and released as a player does, an update after each.
inline void tap(render::Keys& keys, render::Game& g, platform::Key k) {
  keys.press(k);
  keys.tick(g);
  keys.release(k);
  keys.tick(g);
}

// A file's bytes, or "(missing)": the same before and after a path that did not write it.
inline std::string bytesOf(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return "(missing)";
  return apptest::readAll(path);
}

}  // namespace app::lctest
