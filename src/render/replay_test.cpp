// A recorded session played through the play screen's own update, keys and all, then played
// back: the world must be the same after every step.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "client/client.h"
#include "platform/input.h"
#include "render/game.h"
#include "render/game_fixture_test.h"
#include "replay/box_map_test.h"
#include "replay/play.h"
#include "replay/recorder.h"
#include "server/single.h"
#include "sim/world.h"

namespace render {
namespace {

using platform::Key;

// Which keys a pilot holds at tick i: turns, thrust bursts, steady fire, bombs now and then
// (they hurt their owner too, so the ship dies), mines and the afterburner.
std::vector<Key> keysAt(int64_t i) {
  std::vector<Key> k;
  const int64_t phase = (i / 90) % 6;
  if (phase == 0 || phase == 3 || i % 7 == 0) k.push_back(Key::Up);
  if (phase == 1 || phase == 4) k.push_back(Key::Left);
  if (phase == 2) k.push_back(Key::Right);
  if (phase == 5 && i % 3 == 0) k.push_back(Key::Down);
  if (i % 4 != 3) k.push_back(Key::Space);
  if (i % 60 < 3) k.push_back(Key::Tab);
  if (i % 400 < 2) k.push_back(Key::Slash);
  if (phase == 3 && i % 2 == 0) k.push_back(Key::LeftShift);
  return k;
}

protocol::Command command(protocol::CmdKind kind) {
  protocol::Command c;
  c.Kind = kind;
  return c;
}

TEST(RecordedPlay, PlaybackRepeatsAPlayScreenSessionAtEveryStep) {
  std::string tmpl = std::filesystem::temp_directory_path() / "vexal-render-replay-XXXXXX";
  const std::string dir = ::mkdtemp(tmpl.data());
  ASSERT_TRUE(base::WriteFile(dir + "/box.txt", replay::testmap::boxMap()));
  server::singleConfig sc;
  sc.mapPath = dir + "/box.txt";
  sc.seed = 424242;
  sc.playerShip = "warbird";
  sc.botShips = {"javelin", "spider", "shark"};
  const server::Config cfg = server::SingleArenaConfig(sc, false);
  auto built = server::NewArena(cfg);
  ASSERT_TRUE(built.ok()) << built.error().Text();
  server::Arena& a = **built;
  auto [c, sv] = transport::NewPipe();
  a.Attach(std::move(sv));
  auto cl = client::New(std::shared_ptr<transport::Conn>(std::move(c)), "You");
  ASSERT_TRUE(cl.ok());
  a.Tick(0);
  (*cl)->Poll();
  ASSERT_TRUE((*cl)->Ready());

  replay::Recorder rec = replay::NewRecorder(a.Player(), cfg);
  rec.Watch(a);
  std::vector<uint64_t> digests;  // after every tick that stepped an input
  auto g = Game::New(cl->get(), [&](double dt) {
    a.Tick(dt);
    if (dt > 0) digests.push_back(sim::Digest(a.world));
  });
  g->muted = true;
  g->SetInputRecorder([&](const sim::Input& in) { rec.Record(in); });

  Keys keys;
  std::vector<Key> held;
  auto hold = [&](const std::vector<Key>& want) {
    for (Key k : held) keys.release(k);
    for (Key k : want) keys.press(k);
    held = want;
  };
  auto tap = [&](Key k) {
    keys.press(k);
    keys.tick(*g);
    keys.release(k);
  };
  tap(Key::Enter);  // any key hides the title card
  ASSERT_FALSE(g->titleScreen);
  keys.tick(*g);
  ASSERT_FALSE(g->chatTyping);
  // Menu actions: with the menu open the match is pumped by 0, and each action is sent from there.
  auto inMenu = [&](const std::vector<protocol::Command>& actions) {
    hold({});
    tap(Key::Escape);
    ASSERT_TRUE(g->menuOpen);
    for (const protocol::Command& m : actions) {
      g->sendCmd(m);
      keys.tick(*g);
    }
    tap(Key::Escape);
    ASSERT_FALSE(g->menuOpen);
  };

  const uint64_t me = g->playerID;
  int64_t deadWithKeys = 0;
  for (int64_t i = 0; i < 3000; i++) {
    if (i == 200) {
      protocol::Command buyHull = command(2), equip = command(1), buyGun = command(3);
      buyHull.Hull = equip.Hull = "javelin";
      buyGun.ShipID = me;
      buyGun.Cat = "Gun";
      buyGun.Idx = 3;
      inMenu({command(15), command(15), command(15), command(15), command(15), buyHull, equip, buyGun});
      ASSERT_EQ(a.Player()->HullType, "javelin");
    }
    if (i == 900) tap(Key::F5);  // an admin reload while flying
    if (i == 1300) {
      hold({});
      g->spectate(*g->snap->ShipByID(a.world.Ships[1]->ID));
    }
    if (i == 1500) {
      ASSERT_TRUE(a.Player()->Benched);
      g->resumeControl();
    }
    if (i == 1800) {
      protocol::Command sell = command(4);
      sell.ShipID = me;
      sell.Cat = "Gun";
      g->sendCmd(sell);  // from a flying tick
    }
    if (g->controlledID != 0) hold(keysAt(i));
    keys.tick(*g);
    if (!a.Player()->Alive && !a.Player()->Benched && a.Player()->Control.Fire) deadWithKeys++;
  }
  ASSERT_EQ(static_cast<int64_t>(digests.size()), rec.Len());
  EXPECT_GT(deadWithKeys, 0) << "the ship never died with keys held";
  std::vector<int> kinds;
  for (const replay::RecordedCmd& r : rec.rec.Commands) kinds.push_back(r.Cmd.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{15, 15, 15, 15, 15, 2, 1, 3, 19, 14, 14, 4}));

  // Through the file's bytes, as a replay file is read back.
  auto bytes = replay::Encode(rec.rec);
  ASSERT_TRUE(bytes.ok());
  auto loaded = replay::Decode(*bytes);
  ASSERT_TRUE(loaded.ok()) << loaded.error().Text();
  int64_t firstDiff = -1, steps = 0;
  auto played = replay::Play(*loaded, [&](const sim::World& w, int64_t i, const std::vector<sim::Event>&) {
    steps++;
    if (firstDiff < 0 && sim::Digest(w) != digests[static_cast<size_t>(i)]) firstDiff = i;
  });
  ASSERT_TRUE(played.ok()) << played.error().Text();
  EXPECT_EQ(steps, rec.Len());
  EXPECT_EQ(firstDiff, -1) << "playback left the recording at step " << firstDiff;
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace render
