// What a real local match sounds like through a recording bank: every event of every snapshot is
// checked against the rule (its sound, and its volume from the followed ship), first while the
// player flies, then while the player watches a bot far away; the engine loops follow the same
// ship; the interface sounds play on their occasions; and a game handed over from the launcher
// stops the menu music and reacts to nothing from before it was bound.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/audio_player.h"
#include "render/game_fixture_test.h"
#include "render/update_util.h"
#include "sound/sfx_testing.h"

namespace render {
namespace {

using platform::Key;

struct sound1 {
  std::string name;  // "booms" stands for any of the four explosions
  double volume = 0;
};

// The rule: the event's sound at its base volume times max(0, 1 - d / 1700), d the distance from
// the followed ship, capped at 1; nothing at volume 0 or for the kinds that make no sound.
std::optional<sound1> rule(const sim::Event& e, const snapshot::Ship* followed) {
  const std::string lvl = std::to_string(std::clamp<int64_t>(e.Level, 1, 3));
  sound1 s;
  double base = 0;
  switch (e.Type) {
    case sim::EventFire:
      s.name = e.IsBomb ? "bombLaunch" : "shootLvl[" + lvl + "]";
      base = e.IsBomb ? 0.9 : 0.6;
      break;
    case sim::EventBump:
      s.name = e.Vel.Len() < 220 ? "slowBump" : "wall";
      base = e.Vel.Len() < 220 ? 0.9 : 1.0;
      break;
    case sim::EventHit:
      if (e.IsBomb) return std::nullopt;
      s.name = "ts";
      base = 0.7;
      break;
    case sim::EventExplode: s.name = "booms", base = 1.0; break;
    case sim::EventBombBlast: s.name = "booms", base = 1.3; break;
    case sim::EventMineLaid: s.name = "mineLay[" + lvl + "]", base = 0.85; break;
    case sim::EventSpawn: s.name = "warpIn", base = 0.6; break;
    default: return std::nullopt;
  }
  if (!followed) return std::nullopt;
  s.volume = std::min(1.0, std::max(0.0, 1 - followed->Pos.Sub(e.Pos).Len() / 1700) * base);
  if (!(s.volume > 0)) return std::nullopt;
  return s;
}

// The recording bank plus two loop players on a mixer of their own that nothing mixes, so the
// loop volumes the play screen sets can be read back.
struct HeardBank {
  std::vector<sound::playedSound> played;
  std::shared_ptr<platform::AudioMixer> mixer = std::make_shared<platform::AudioMixer>();

  std::shared_ptr<platform::AudioPlayer> player(bool loop) {
    auto v = std::make_shared<platform::AudioVoice>();
    v->loop = loop;
    return std::make_shared<platform::AudioPlayer>(mixer, v);
  }
  std::unique_ptr<sound::sfx> make() {
    auto bank = sound::newFakeSFX(&played);
    bank->engine = player(true);
    bank->afterburner = player(true);
    bank->engine->SetVolume(0);
    bank->afterburner->SetVolume(0);
    return bank;
  }
};

// The match: the play screen over a local arena with five bots, heard through the bank.
struct Match {
  Local l = Local::Make(11, 2);
  HeardBank heard;
  std::unique_ptr<Game> g;
  sound::sfx* bank = nullptr;
  Keys keys;
  size_t seen = 0;       // sounds already checked
  uint64_t lastSnap = 0;  // the snapshot the last check saw
  double engine = 0, ab = 0;  // the loops as the rule eases them
  // What the checks met, so the test can tell it heard enough to mean something.
  std::set<int64_t> kinds;       // event kinds heard at a volume above 0
  int differFromOwn = 0;          // events heard from a bot at another volume than from the own ship
  double loudestEngine = 0, loudestAB = 0;

  Match() {
    g = Game::New(l.cl.get(), l.countingPump());
    g->SkipTitle();
    g->muted = false;
    g->sfx = heard.make();
    bank = g->sfx.get();
    lastSnap = g->snap->Tick;
  }

  // The sounds since the last check, which must be ui (in order) followed by one per event of
  // the snapshot this update took in, by the rule from the followed ship; then the loops.
  void check(uint64_t followedID, const std::vector<sound1>& ui, bool menuRan) {
    ASSERT_EQ(g->snap->Tick, lastSnap + 1) << "one snapshot per update, so its events are the ones heard";
    lastSnap = g->snap->Tick;
    ASSERT_EQ(g->focusID, followedID);
    const snapshot::Ship* f = g->snap->ShipByID(followedID);
    std::vector<sound1> want = ui;
    for (const sim::Event& e : g->snap->Events) {
      std::optional<sound1> s = rule(e, f);
      if (!s) continue;
      want.push_back(*s);
      kinds.insert(e.Type);
      if (followedID != g->playerID) {
        std::optional<sound1> own = rule(e, g->playerShip());
        differFromOwn += !own || std::abs(own->volume - s->volume) > 1e-9;
      }
    }
    std::vector<sound::playedSound> got(heard.played.begin() + static_cast<std::ptrdiff_t>(seen), heard.played.end());
    seen = heard.played.size();
    ASSERT_EQ(got.size(), want.size()) << "snapshot " << lastSnap;
    for (size_t i = 0; i < got.size(); i++) {
      EXPECT_TRUE(got[i].name.starts_with(want[i].name)) << got[i].name << " for " << want[i].name;
      EXPECT_NEAR(got[i].volume, want[i].volume, 1e-12) << want[i].name;
    }

    // The loops: silenced while the menu runs, else 12 % of the way to their targets per update.
    double te = 0, ta = 0;
    if (f && f->Alive && f->Control.Thrust) {
      if (f->Control.Afterburner && f->Energy > 0) {
        ta = 0.42;
      } else {
        te = f->Stats.MaxSpeed > 0 ? 0.18 + 0.24 * f->Vel.Len() / f->Stats.MaxSpeed : 0.24;
      }
    }
    engine = menuRan ? 0 : engine + (te - engine) * 0.12;
    ab = menuRan ? 0 : ab + (ta - ab) * 0.12;
    EXPECT_NEAR(bank->engine->Volume(), std::clamp(engine, 0.0, 1.0), 1e-6) << "snapshot " << lastSnap;
    EXPECT_NEAR(bank->afterburner->Volume(), std::clamp(ab, 0.0, 1.0), 1e-6) << "snapshot " << lastSnap;
    if (followedID != g->playerID) {
      loudestEngine = std::max(loudestEngine, engine);
      loudestAB = std::max(loudestAB, ab);
    }
  }

  void tick(uint64_t followedID, const std::vector<sound1>& ui = {}, bool menuRan = false) {
    keys.tick(*g);
    check(followedID, ui, menuRan);
  }
  void tap(Key k, uint64_t followedID, std::vector<sound1> ui = {}, bool menuRan = false) {
    keys.press(k);
    tick(followedID, ui, menuRan);
    keys.release(k);
  }

  // Flies the own ship for n updates at the nearest bot: it turns towards it, thrusts while
  // far, fires guns when lined up (outside the safe zones) and bombs when close, lays a mine now and then and burns the
  // afterburner in stretches, so it meets bots, walls and its own blasts.
  void fly(int n) {
    const Key held[] = {Key::Up, Key::Space, Key::Right, Key::Left, Key::LeftShift, Key::Tab, Key::Slash};
    for (int i = 0; i < n && !::testing::Test::HasFatalFailure(); i++) {
      bool on[7] = {};
      const snapshot::Ship* me = g->playerShip();
      const snapshot::Ship* bot = nearestBot();
      if (me && bot) {
        const sim::Vec2 d = bot->Pos.Sub(me->Pos);
        const double want = std::atan2(d.X, -d.Y);
        const double turn = std::remainder(want - me->Angle, 2 * M_PI);
        const double dist = d.Len();
        on[0] = std::abs(turn) < 0.6 && dist > 250;
        // Firing in a safe zone holds the ship still.
        on[1] = std::abs(turn) < 0.3 && !g->mapInfo.InSafeZone(me->Pos);
        on[2] = turn > 0.08;
        on[3] = turn < -0.08;
        on[4] = on[0] && i % 400 < 60;
        on[5] = on[1] && dist < 600 && i % 30 < 15;
      }
      on[6] = i % 90 == 0;
      for (int k = 0; k < 7; k++) (on[k] ? keys.press(held[k]) : keys.release(held[k]));
      tick(g->playerID);
    }
    for (Key k : held) keys.release(k);
  }

  const snapshot::Ship* nearestBot() const {
    const snapshot::Ship* me = g->playerShip();
    const snapshot::Ship* best = nullptr;
    for (const snapshot::Ship& s : g->snap->Ships) {
      if (!s.IsBot || !s.Alive || !me) continue;
      if (!best || me->Pos.Sub(s.Pos).Len() < me->Pos.Sub(best->Pos).Len()) best = &s;
    }
    return best;
  }

  // The bot farthest from the own ship.
  uint64_t farBot() const {
    const snapshot::Ship* own = g->playerShip();
    uint64_t best = 0;
    double far = -1;
    for (const snapshot::Ship& s : g->snap->Ships) {
      if (!s.IsBot || !s.Alive) continue;
      const double d = own ? own->Pos.Sub(s.Pos).Len() : 0;
      if (d > far) best = s.ID, far = d;
    }
    return best;
  }
};

TEST(MatchSounds, EventsLoopsAndInterfaceSoundsFollowTheFollowedShip) {
  Match m;
  ASSERT_TRUE(m.g);
  const uint64_t me = m.g->playerID;
  m.fly(900);
  // Flying at the bots the player hears its guns and theirs, hits, a death and a warp-in,
  // bomb blasts and mines.
  for (int64_t k : {sim::EventFire, sim::EventHit, sim::EventExplode, sim::EventBombBlast, sim::EventMineLaid,
                    sim::EventSpawn}) {
    EXPECT_TRUE(m.kinds.count(k)) << "flying, no event of kind " << k << " was heard";
  }

  // The menu silences the loops; S in it spectates with the free camera and closes it, and the
  // update after a close plays the menu-exit sound.
  m.tap(Key::Escape, me, {}, true);
  m.tick(me, {}, true);
  ASSERT_TRUE(m.g->menuOpen);
  m.tap(Key::S, me, {}, true);
  ASSERT_FALSE(m.g->menuOpen);
  ASSERT_EQ(m.g->controlledID, 0u);
  m.tick(me, {{"menuExit", 0.5}});
  for (int i = 0; i < 30; i++) m.tick(me);

  // A click on a bot's scoreboard row clicks and follows it when the button comes up: from that
  // update on every sound is heard from the bot, and the loops follow its engine.
  const uint64_t bot = m.farBot();
  ASSERT_NE(bot, 0u);
  m.g->scoreRows = {{100, 200, 300, 220, bot}};
  m.keys.in.OnCursor(150, 210);
  m.keys.in.OnMouseButton(0, true);
  m.tick(me);
  m.g->scoreRows = {{100, 200, 300, 220, bot}};
  m.keys.in.OnMouseButton(0, false);
  m.tick(bot, {{"menuClick", 0.4}});
  EXPECT_FALSE(m.g->freeCam);
  for (int i = 0; i < 900 && !::testing::Test::HasFatalFailure(); i++) m.tick(bot);
  EXPECT_TRUE(m.kinds.count(sim::EventBump)) << "watching the bot, no bump was heard";
  EXPECT_GT(m.differFromOwn, 0) << "no event was heard differently from the bot than from the own ship";
  EXPECT_GT(m.loudestEngine, 0.2) << "the followed bot's engine was never heard";
  EXPECT_GT(m.loudestAB, 0.2) << "the followed bot's afterburner was never heard";

  // Resets play their sound; resetting all progress while spectating takes the own ship back.
  const size_t before = m.heard.played.size();
  m.g->resetServer();
  m.g->resetAll();
  ASSERT_EQ(m.heard.played.size(), before + 2);
  for (size_t i = before; i < before + 2; i++) {
    EXPECT_EQ(m.heard.played[i].name, "reset");
    EXPECT_DOUBLE_EQ(m.heard.played[i].volume, 0.7);
  }
  m.seen = m.heard.played.size();
  EXPECT_EQ(m.g->controlledID, me);
  for (int i = 0; i < 30; i++) m.tick(me);
}

// The launcher hands a started single-player game to the play screen: the menu music stops, and
// the events, chat lines and command results the client queued before are dropped unheard.
TEST(MatchSounds, HandOverStopsTheMusicAndDropsWhatCameBefore) {
  Local l = Local::Make(11, 2);
  HeardBank heard;
  auto hooks = std::make_shared<Launcher>();
  auto ch = std::make_shared<startChan>();
  hooks->StartSingle = [ch] { return ch; };
  auto g = Game::NewLauncher(hooks);
  g->sfx = heard.make();
  g->lcMusicStarted = true;  // the launcher's own track is not rendered here
  auto music = heard.player(true);
  music->Play();
  g->sfx->music = music;
  g->sfx->musicWant = 2;  // and one still being rendered must not start later
  Keys keys;
  keys.tick(*g);
  g->beginSingle();

  // The match runs on before the hand-over: the player flies into the wall above, chats and asks
  // for admin rights; the client queues all of it.
  size_t queued = 0;
  protocol::Command chat = detail::cmd(detail::CmdChat);
  chat.Text = "hello";
  l.cl->Send(chat);
  protocol::Command admin = detail::cmd(detail::CmdAdminAuth);
  admin.Text = "wrong";
  l.cl->Send(admin);
  sim::Input up;
  up.Thrust = true;
  for (int i = 0; i < 480; i++) {
    l.cl->SendInput(up, 1.0 / 120);
    l.arena->Tick(1.0 / 120);
    l.cl->Poll();
    queued += l.cl->World().Events.size();
  }
  ASSERT_GT(queued, 0u);

  ConnectResult r;
  r.Result.Client = l.cl.get();
  r.Result.Pump = l.countingPump();
  ch->Send(r);
  keys.tick(*g);
  ASSERT_EQ(g->phase, 0);
  EXPECT_EQ(g->sfx->music, nullptr);
  EXPECT_FALSE(music->IsPlaying());
  EXPECT_EQ(g->sfx->musicWant, -1);
  EXPECT_TRUE(l.cl->DrainEvents().empty());
  EXPECT_TRUE(l.cl->DrainChat().empty());
  EXPECT_TRUE(l.cl->DrainResults().empty());
  EXPECT_TRUE(heard.played.empty());
}

}  // namespace
}  // namespace render
