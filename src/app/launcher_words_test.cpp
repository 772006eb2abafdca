// What the launcher and the menu say when the host turns the player away, driven through the real
// hooks against a LAN host in this process: a pilot the host still flies, and GIVE (TEST) pressed
// where test credits are not handed out. None of these paths writes tokens.json or
// host-accounts.json.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/launcher_fixture_test.h"
#include "app/launcher_hooks.h"
#include "app/tokens.h"
#include "client/client.h"
#include "render/launcher/text.h"
#include "render/menu/menu.h"
#include "server/arena.h"
#include "transport/tcp.h"

namespace app {
namespace {

using namespace lctest;
using namespace std::chrono_literals;

// A launcher on the real hooks that counts the joins it starts.
struct CountingLauncher {
  std::shared_ptr<render::Launcher> hooks =
      std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
  std::shared_ptr<int> dials = std::make_shared<int>(0);
  std::unique_ptr<render::Game> g;
  render::Keys keys;

  CountingLauncher() {
    hooks->Connect = [dials = dials, connect = hooks->Connect](const std::string& a, const std::string& n,
                                                               const std::string& t) {
      ++*dials;
      return connect(a, n, t);
    };
    g = render::Game::NewLauncher(hooks);
    g->muted = true;
  }
  // Updates, the host stepped meanwhile (and whatever else goes on), until done or a generous
  // deadline.
  bool until(Started& host, const std::function<bool()>& done, const std::function<void()>& meanwhile = {}) {
    for (int k = 0; k < 4000 && !done(); k++) {
      host.pump(1.0 / 120);
      if (meanwhile) meanwhile();
      keys.tick(*g);
      std::this_thread::sleep_for(5ms);
    }
    return done();
  }
  // CONNECT on the connect page for addr, its field showing the token kept for it.
  void connect(const std::string& addr) {
    g->lcAddr = addr;
    clickOn(keys, *g, g->launcherLayout().homeMulti);
    clickOn(keys, *g, g->launcherLayout().mpDirect);
    clickOn(keys, *g, g->launcherLayout().connGo);
  }
};

// The last game on the kept pilot, joined and then frozen: it reads nothing more, so the host
// flies the pilot until the link goes.
render::ConnectResult frozenGame(Started& host, const std::string& addr) {
  auto ch = connectAsync(addr, "Old", kKept);
  for (int k = 0; k < 4000; k++) {
    if (auto r = ch->TryTake()) return std::move(*r);
    host.pump(1.0 / 120);
    std::this_thread::sleep_for(2ms);
  }
  return {};
}

bool mentionsForget(const std::string& text) { return text.find("FORGET") != std::string::npos; }

// The host hears nothing from a game for this long before it reads as gone silent, here and in
// the tests below: short, so that a frozen game reads so soon, and long past any gap between the
// inputs of a game in flight on a loaded machine.
constexpr auto kSilentHere = 1000ms;

// The host steps for a little longer than kSilentHere, with what else goes on meanwhile.
void stepPastSilent(Started& host, const std::function<void()>& meanwhile = {}) {
  host.arena->silentAfter = std::chrono::nanoseconds(kSilentHere).count();
  const auto past = std::chrono::steady_clock::now() + kSilentHere + 200ms;
  while (std::chrono::steady_clock::now() < past) {
    host.pump(1.0 / 120);
    if (meanwhile) meanwhile();
    std::this_thread::sleep_for(5ms);
  }
}

// The host steps until the frozen game has gone silent for it.
void untilSilent(Started& host) { stepPastSilent(host); }

// The game that froze is still flying the pilot when its player connects again: the launcher
// says so and that it ends by itself, asks again by itself, and once the host has let the old
// link go, joins with the same pilot; tokens.json is not written, and nothing on the way points
// at FORGET.
TEST(LauncherFlying, AskedAgainUntilTheHostLetsTheLastGameGo) {
  apptest::ConfigHome home;
  std::optional<Started> host;
  const std::string addr = hostKeeping({{kKept, flownRecord(1234)}}, host);
  ASSERT_FALSE(addr.empty());
  render::ConnectResult last = frozenGame(*host, addr);
  ASSERT_TRUE(last.Result.Client) << (last.Err ? last.Err->Text() : "no answer");
  untilSilent(*host);
  const std::string tokenFile = tokenFilePath();
  const std::string tokens = bytesOf(tokenFile), accounts = bytesOf(hostAccountsPath());

  CountingLauncher l;
  l.connect(addr);
  ASSERT_EQ(*l.dials, 1);
  ASSERT_TRUE(l.until(*host, [&] { return *l.dials >= 2; })) << l.g->lcError;
  EXPECT_EQ(l.g->phase, 1);
  EXPECT_TRUE(l.g->lcError.empty()) << l.g->lcError;
  const std::vector<std::string> waiting = drawnTexts(*l.g);
  EXPECT_TRUE(drew(waiting, "Your pilot is still flying on " + addr + " ..."));
  const std::string why = "A game that froze or lost its link is let go within 20 seconds. Trying again for ";
  EXPECT_TRUE(std::any_of(waiting.begin(), waiting.end(), [&](const std::string& t) { return t.rfind(why, 0) == 0; }));
  EXPECT_TRUE(drew(waiting, "Press ESC to cancel"));
  for (const std::string& t : waiting) EXPECT_FALSE(mentionsForget(t)) << t;
  EXPECT_EQ(bytesOf(tokenFile), tokens);
  EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);

  last = {};  // the old link goes, and the host with it lets the pilot go
  ASSERT_TRUE(l.until(*host, [&] { return l.g->phase == 0 || !l.g->lcError.empty(); }));
  ASSERT_EQ(l.g->phase, 0) << l.g->lcError;
  EXPECT_EQ(l.g->cl->Token(), kKept);
  EXPECT_EQ(l.g->cl->Money(), 1234);  // the same pilot
  EXPECT_EQ(bytesOf(tokenFile), tokens);
  l.g.reset();
  host->shutdown();
}

// The host keeps flying the pilot in a game gone silent: Esc while the launcher asks again, or
// the asking running out of time, leaves the connect page with the kept token and words that say
// what to do, and that FORGET would lose the pilot. Nothing is asked after that, and neither file
// is written.
TEST(LauncherFlying, EscOrTheTimeRunningOutSaysWhatToDo) {
  apptest::ConfigHome home;
  struct Case {
    const char* name;
    std::chrono::milliseconds window;
    bool esc;
    std::string words;
  } cases[] = {
      {"Esc while asking again", render::flyingRetry::kWindow, true,
       "cancelled. Your pilot is still flying on the host: CONNECT again in a few seconds (FORGET would lose it)."},
      {"the host keeps it past the time", 1500ms, false,
       "Your pilot still flies on the host: close your other game, then CONNECT again (FORGET would lose it)."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<Started> host;
    const std::string addr = hostKeeping({{kKept, flownRecord(1234)}}, host);
    ASSERT_FALSE(addr.empty());
    render::ConnectResult other = frozenGame(*host, addr);
    ASSERT_TRUE(other.Result.Client) << (other.Err ? other.Err->Text() : "no answer");
    untilSilent(*host);
    const std::string tokens = bytesOf(tokenFilePath()), accounts = bytesOf(hostAccountsPath());

    CountingLauncher l;
    l.g->lcFlying.window = c.window;
    l.connect(addr);
    ASSERT_TRUE(l.until(*host, [&] { return l.g->lcFlying.active(); }));
    if (c.esc) tap(l.keys, *l.g, platform::Key::Escape);
    ASSERT_TRUE(l.until(*host, [&] { return !l.g->lcError.empty(); }));
    EXPECT_FALSE(l.g->lcFlying.active());
    EXPECT_EQ(l.g->phase, 1);
    EXPECT_EQ(l.g->lcPage, 2);
    EXPECT_EQ(l.g->lcError, c.words);
    EXPECT_EQ(l.g->lcToken, kKept);
    const std::vector<std::string> page = drawnTexts(*l.g);
    EXPECT_TRUE(drew(page, c.words));
    EXPECT_TRUE(drew(page, render::maskToken(kKept)));

    // Past the next ask it would have made, nothing more is dialled.
    const int dials = *l.dials;
    const auto past = std::chrono::steady_clock::now() + 2 * render::flyingRetry::kPause;
    l.until(*host, [&] { return std::chrono::steady_clock::now() > past; });
    EXPECT_EQ(*l.dials, dials);
    EXPECT_EQ(bytesOf(tokenFilePath()), tokens);
    EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);
    l.g.reset();
    other = {};
    host->shutdown();
  }
}

// Another game window flies the pilot, and the host hears from it all the while: the launcher
// says at once to close that game, asks nothing again and never shows the page of asking again;
// the connect page keeps the token, and neither file is written. Should that game then go silent,
// the next CONNECT asks again by itself.
TEST(LauncherFlying, AGameTheHostStillHearsFromIsNamedAtOnce) {
  apptest::ConfigHome home;
  std::optional<Started> host;
  const std::string addr = hostKeeping({{kKept, flownRecord(1234)}}, host);
  ASSERT_FALSE(addr.empty());
  render::ConnectResult other = frozenGame(*host, addr);
  ASSERT_TRUE(other.Result.Client) << (other.Err ? other.Err->Text() : "no answer");
  client::Client& flying = *other.Result.Client;
  auto fly = [&] {
    flying.SendInput({}, 1.0 / 120);
    flying.Poll();
  };
  stepPastSilent(*host, fly);  // heard from all the while
  const std::string tokens = bytesOf(tokenFilePath()), accounts = bytesOf(hostAccountsPath());

  CountingLauncher l;
  l.connect(addr);
  bool askedAgain = false;
  ASSERT_TRUE(l.until(*host, [&] { return !l.g->lcError.empty(); }, [&] {
    fly();
    askedAgain = askedAgain || l.g->lcFlying.active();
  }));
  const std::string words =
      "Your pilot is flying in another game window on this host: close that game, then CONNECT again (FORGET would lose it).";
  EXPECT_EQ(l.g->lcError, words);
  EXPECT_FALSE(askedAgain);
  EXPECT_EQ(*l.dials, 1);
  EXPECT_EQ(l.g->phase, 1);
  EXPECT_EQ(l.g->lcPage, 2);
  EXPECT_EQ(l.g->lcToken, kKept);
  const std::vector<std::string> page = drawnTexts(*l.g);
  EXPECT_TRUE(drew(page, words));
  EXPECT_TRUE(drew(page, render::maskToken(kKept)));
  EXPECT_EQ(bytesOf(tokenFilePath()), tokens);
  EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);

  // Gone silent, it is the other case: CONNECT again asks again by itself.
  untilSilent(*host);
  clickOn(l.keys, *l.g, l.g->launcherLayout().connGo);
  ASSERT_TRUE(l.until(*host, [&] { return l.g->lcFlying.active() || (*l.dials >= 2 && !l.g->lcError.empty()); }));
  EXPECT_TRUE(l.g->lcFlying.active()) << l.g->lcError;
  EXPECT_EQ(bytesOf(tokenFilePath()), tokens);
  EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);
  l.g.reset();
  other = {};
  host->shutdown();
}

// A port that was free a moment ago.
std::string freePort() {
  auto ln = transport::Listen("0.0.0.0:0");
  if (!ln.ok()) return "7000";
  const std::string addr = (*ln)->Addr();
  (*ln)->Close();
  return addr.substr(addr.rfind(':') + 1);
}

// The texts the open menu draws.
std::vector<std::string> menuTexts(render::Game& g) {
  return textsOf([&](const platform::Image& dst) { g.drawMenu(dst); });
}

// GIVE (TEST) on the menu's main page of a game started from the launcher: in single player it
// hands out the test credits without a word; on a LAN host the arena refuses it, and the page says
// why while the credits, tokens.json and host-accounts.json stay as they were.
TEST(MenuGrant, GiveSaysWhyWhereItIsRefused) {
  struct Case {
    const char* name;
    bool host;
  } cases[] = {{"single player", false}, {"LAN host", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    apptest::ConfigHome home;
    auto hooks = std::make_shared<render::Launcher>(launcherHooks("", 0, 4, apptest::QuickSingle()));
    auto g = render::Game::NewLauncher(hooks);
    g->muted = true;
    render::Keys keys;
    auto updatesUntil = [&](const std::function<bool()>& done) {
      for (int k = 0; k < 4000 && !done(); k++) {
        keys.tick(*g);
        std::this_thread::sleep_for(2ms);
      }
      return done();
    };
    if (c.host) {
      clickOn(keys, *g, g->launcherLayout().homeMulti);
      clickOn(keys, *g, g->launcherLayout().mpHost);
      g->lcHostPort = freePort();  // the page takes no port 0
      clickOn(keys, *g, g->launcherLayout().hostStart);
    } else {
      clickOn(keys, *g, g->launcherLayout().homeSingle);
    }
    ASSERT_TRUE(updatesUntil([&] { return g->phase == 0 || !g->lcError.empty(); }));
    if (c.host && g->lcError.find("in use") != std::string::npos) GTEST_SKIP() << "the port was taken meanwhile";
    ASSERT_EQ(g->phase, 0) << g->lcError;
    for (int k = 0; k < 4 && !g->menuOpen; k++) tap(keys, *g, platform::Key::Escape);  // past the title card
    ASSERT_TRUE(g->menuOpen);
    ASSERT_TRUE(g->cl->Admin());
    const int64_t money = g->cl->Money();
    const std::string tokens = bytesOf(tokenFilePath()), accounts = bytesOf(hostAccountsPath());
    const std::string refused = "Test credits are for single player only.";
    auto shown = [&] {
      const std::vector<std::string> t = menuTexts(*g);
      return std::find(t.begin(), t.end(), refused) != t.end();
    };
    ASSERT_FALSE(shown());

    clickOn(keys, *g, g->menuLayout().grant);
    if (c.host) {
      EXPECT_TRUE(updatesUntil(shown));
      EXPECT_EQ(g->cl->Money(), money);
      EXPECT_EQ(bytesOf(tokenFilePath()), tokens);
      EXPECT_EQ(bytesOf(hostAccountsPath()), accounts);
      // The words go with the menu: opened afresh, the page holds none.
      tap(keys, *g, platform::Key::Escape);
      tap(keys, *g, platform::Key::Escape);
      ASSERT_TRUE(g->menuOpen);
      EXPECT_FALSE(shown());
    } else {
      EXPECT_TRUE(updatesUntil([&] { return g->cl->Money() > money; }));
      EXPECT_FALSE(shown());
    }
    g->Shutdown();
    g.reset();
  }
}

}  // namespace
}  // namespace app
