// The real executable under a virtual display, played with xdotool as a player would: SINGLE
// PLAYER on the launcher with a scratch configuration folder, Escape, the ships page, a hull bought, Q. The process
// ends with 0 and the pilot save holds the hull and the reduced credits.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/testing_util.h"
#include "base/files.h"
#include "base/testing.h"
#include "config/rules.h"
#include "loadout/save.h"
#include "render/game.h"
#include "render/launcher/style.h"
#include "render/menu/menu.h"

extern char** environ;

namespace app {
namespace {

using namespace std::chrono_literals;

// Output of a shell command, or nullopt when it failed.
std::optional<std::string> shell(const std::string& cmd) {
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return std::nullopt;
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  if (::pclose(p) != 0) return std::nullopt;
  return out;
}

// The game, started in the background; killed if the test ends before it does.
struct Running {
  pid_t pid = -1;
  int status = -1;

  Running(const std::string& dir, const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> envs(env);
    for (char** e = environ; *e; e++) {
      const std::string_view s(*e);
      const bool given = std::any_of(env.begin(), env.end(), [&](const std::string& x) {
        return s.substr(0, s.find('=') + 1) == std::string_view(x).substr(0, x.find('=') + 1);
      });
      if (!given) envs.emplace_back(s);
    }
    std::vector<char*> envp;
    for (auto& e : envs) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(VEXAL_EXE)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string errPath = dir + "/.stderr";
    pid = ::fork();
    if (pid == 0) {
      const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (err < 0 || ::chdir(dir.c_str()) != 0) ::_exit(127);
      ::dup2(err, 2);
      ::execve(VEXAL_EXE, argv.data(), envp.data());
      ::_exit(127);
    }
  }
  // True when the process ended within the time; its exit status is kept.
  bool wait(std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (pid > 0) {
      int st = 0;
      if (::waitpid(pid, &st, WNOHANG) == pid) {
        status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
        pid = -1;
        return true;
      }
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(20ms);
    }
    return true;
  }
  ~Running() {
    if (pid > 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

// A virtual display of the test's own: other tests' windows on a shared display would take the
// keys and clicks meant for this one.
struct OwnDisplay {
  pid_t pid = -1;
  std::string name;  // ":N", empty when the server did not start

  OwnDisplay() {
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::close(fds[0]);
      const std::string fd = std::to_string(fds[1]);
      ::execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset",
               static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fds[1]);
    // The server writes its display number once it accepts connections.
    std::string num;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n') num += c;
    ::close(fds[0]);
    if (!num.empty()) name = ":" + num;
  }
  ~OwnDisplay() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

std::string xdo(const std::string& display, const std::string& args) {
  return "env DISPLAY=" + display + " xdotool " + args;
}

// Input as a player gives it: down, held for several updates (120 a second), up.
void key(const std::string& display, const std::string& k) {
  EXPECT_TRUE(shell(xdo(display, "keydown " + k) + " && sleep 0.05 && " + xdo(display, "keyup " + k))) << k;
  std::this_thread::sleep_for(700ms);
}
void click(const std::string& display, const platform::Rect& r) {
  const int x = (r.MinX + r.MaxX) / 2, y = (r.MinY + r.MaxY) / 2;
  EXPECT_TRUE(shell(xdo(display, "mousemove " + std::to_string(x) + " " + std::to_string(y)) + " && sleep 0.05 && " +
                    xdo(display, "mousedown 1") + " && sleep 0.05 && " + xdo(display, "mouseup 1")));
  std::this_thread::sleep_for(700ms);
}

int shellInt(const std::string& geometry, const std::string& name) {
  const size_t at = geometry.find(name + "=");
  return at == std::string::npos ? -1 : std::atoi(geometry.c_str() + at + name.size() + 1);
}

TEST(MenuEndToEnd, BuyAHullFromTheShipsPageAndQuit) {
  VEXAL_NEEDS(shell("command -v xdotool && command -v Xvfb"), "needs xdotool and Xvfb");
  OwnDisplay x;
  ASSERT_FALSE(x.name.empty()) << "Xvfb did not start";
  apptest::TempDir d;
  loadout::SaveState start;
  start.Money = 10000;
  start.PlayerHull = "warbird";
  start.OwnedHulls = {"warbird"};
  std::filesystem::create_directories(d.path + "/vexal");
  ASSERT_TRUE(base::WriteFile(d.path + "/vexal/save.json", loadout::EncodeSave(start)).ok());

  // The launcher in a fixed style, so that its buttons are where its layout puts them.
  const std::string style = render::launcherStyleOrder().front();
  Running game(d.path, {"-launcherstyle", style},
               {"DISPLAY=" + x.name, "XDG_CONFIG_HOME=" + d.path, "SDL_AUDIODRIVER=dummy",
                "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1"});  // a leak of ours fails the exit status
  ASSERT_GT(game.pid, 0);
  const auto id = shell("timeout 60 " + xdo(x.name, "search --sync --onlyvisible --name '^Vexal$'") + " | head -n 1");
  ASSERT_TRUE(id && !id->empty()) << apptest::readAll(d.path + "/.stderr");
  const std::string win = id->substr(0, id->find('\n'));
  const auto geometry = shell(xdo(x.name, "getwindowgeometry --shell " + win));
  ASSERT_TRUE(geometry);
  // Full screen on the display's one screen: window and screen pixels are the same.
  ASSERT_EQ(shellInt(*geometry, "X"), 0);
  ASSERT_EQ(shellInt(*geometry, "Y"), 0);
  const int ww = shellInt(*geometry, "WIDTH"), wh = shellInt(*geometry, "HEIGHT");
  ASSERT_GT(ww, 760);
  // The pointer rests inside the window so that the keys go to it.
  ASSERT_TRUE(shell(xdo(x.name, "mousemove 5 5")));
  // The first updates build the sound bank and the first frames the pictures.
  std::this_thread::sleep_for(2s);

  // The logical screen is the window (no height cap): the screens' own layouts give the places.
  render::Game layout;
  layout.viewW = ww;
  layout.viewH = wh;
  layout.setLauncherStyle(style);
  const platform::Rect single = layout.launcherLayout().homeSingle;
  const render::menuRects mainPage = layout.menuLayout();
  // Eight hulls in two rows of four; the javelin is the second card.
  const int x0 = mainPage.x0;
  const platform::Rect javelin = render::panelRect(208, 374, 198, 302, x0);
  const platform::Rect shipsPanel = render::panelRect(0, render::kPanelW, render::kPanelTop, 296 + 2 * 116, x0);

  click(x.name, single);
  // The arena is built on a task of its own; Escape before the hand-over would leave the launcher.
  std::this_thread::sleep_for(6s);
  key(x.name, "Escape");
  click(x.name, mainPage.changeShip);
  click(x.name, javelin);
  click(x.name, render::confirmRects(shipsPanel).left);
  key(x.name, "Escape");
  key(x.name, "q");
  ASSERT_TRUE(game.wait(30s)) << "still running after Q";
  EXPECT_EQ(game.status, 0) << apptest::readAll(d.path + "/.stderr");

  auto text = base::ReadFile(d.path + "/vexal/save.json");
  ASSERT_TRUE(text.ok());
  auto saved = loadout::DecodeSave(*text);
  ASSERT_TRUE(saved.ok()) << saved.error().Text();
  const config::GameRules rules = config::BuiltinGame();
  EXPECT_EQ(saved->Money, 10000 - (rules.Prices.ShipBasePrice + rules.Prices.ShipPriceStep));
  EXPECT_EQ(saved->PlayerHull, "javelin");
  EXPECT_NE(std::find(saved->OwnedHulls.begin(), saved->OwnedHulls.end(), "javelin"), saved->OwnedHulls.end());
}

}  // namespace
}  // namespace app
