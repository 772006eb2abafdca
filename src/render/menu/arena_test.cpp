// The ships page against a real single-player arena with the local pilot save: a hull bought and
// flown from the menu is in the save written when the player quits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/files.h"
#include "client/client.h"
#include "loadout/save.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/menu/local_match_test.h"
#include "render/menu/menu.h"
#include "server/arena.h"

namespace render {
namespace {

using platform::Key;

// Seeds a save file on disk, plays a match that starts from it, and decodes the file again after
// quitting. The test drives the menu with key presses and clicks and checks the outcome first in
// the client's view, then in the save. ScratchConfig points XDG_CONFIG_HOME at a temporary
// directory; it has to be constructed before the match and, as the earlier local, is destroyed
// after it, so the directory outlasts the match.
struct ScratchConfig {
  std::string path;
  ScratchConfig() {
    std::string tmpl = std::filesystem::temp_directory_path() / "vexal-menu-XXXXXX";
    // mkdtemp replaces the X's in place, so it needs the writable buffer of tmpl; the result is
    // copied into path.
    path = ::mkdtemp(tmpl.data());
    ::setenv("XDG_CONFIG_HOME", path.c_str(), 1);
  }
  ~ScratchConfig() {
    ::unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(path);
  }
  std::string save() const { return path + "/vexal/save.json"; }
};

TEST(MenuArena, AHullBoughtOnTheShipsPageIsFlownAndSaved) {
  ScratchConfig home;
  loadout::SaveState start;
  start.Money = 10000;
  start.PlayerHull = "warbird";
  start.OwnedHulls = {"warbird"};
  std::filesystem::create_directories(home.path + "/vexal");
  ASSERT_TRUE(base::WriteFile(home.save(), loadout::EncodeSave(start)).ok());

  menutest::LocalMatch lm(true);
  ASSERT_TRUE(lm.ok());
  server::Arena* arena = lm.arena.get();
  client::Client* cl = lm.cl.get();
  Game* g = lm.g.get();
  // Proves that the match read the seeded save, which is why the file is written before LocalMatch
  // is built.
  ASSERT_EQ(cl->Money(), 10000);

  g->SetShutdownHook([&] { arena->Save(); });
  menutest::Player p{g};
  p.tick();

  const config::GameRules rules = cl->Rules();
  const int64_t price = rules.Prices.ShipBasePrice + rules.Prices.ShipPriceStep;  // second in the roster
  ASSERT_EQ(cl->Loadouts().at(1).HullType, "javelin");

  p.key(Key::Escape);
  p.click(g->menuLayout().changeShip);
  ASSERT_EQ(g->menuPage, kPageShips);
  p.click(g->menuLayout().cards.at(1).rect);
  // The click on the card only opens the confirmation; the purchase waits for its left button.
  ASSERT_TRUE(g->confirm);
  p.click(confirmRects(g->menuLayout().panel).left);
  EXPECT_FALSE(g->menuOpen) << "a confirmed purchase flies the new hull";
  for (int i = 0; i < 5; i++) p.tick();
  ASSERT_NE(g->playerShip(), nullptr);
  EXPECT_EQ(g->playerShip()->HullType, "javelin");
  EXPECT_TRUE(cl->OwnsHull("javelin"));
  EXPECT_EQ(cl->Money(), 10000 - price);

  // The quick swap goes back and forth between owned hulls.
  p.key(Key::Escape);
  p.key(Key::D1);
  for (int i = 0; i < 3; i++) p.tick();
  EXPECT_EQ(g->playerShip()->HullType, "warbird");
  p.key(Key::Escape);
  p.key(Key::D2);
  for (int i = 0; i < 3; i++) p.tick();
  EXPECT_EQ(g->playerShip()->HullType, "javelin");

  p.key(Key::Escape);
  p.key(Key::Q);
  ASSERT_TRUE(p.last.error().Is(platform::Termination()));
  auto text = base::ReadFile(home.save());
  ASSERT_TRUE(text.ok());
  auto saved = loadout::DecodeSave(*text);
  ASSERT_TRUE(saved.ok()) << saved.error().Text();
  // The price comes off once: the later swaps between owned hulls cost nothing.
  EXPECT_EQ(saved->Money, 10000 - price);
  EXPECT_EQ(saved->PlayerHull, "javelin");
  EXPECT_NE(std::find(saved->OwnedHulls.begin(), saved->OwnedHulls.end(), "javelin"), saved->OwnedHulls.end());
}

}  // namespace
}  // namespace render
