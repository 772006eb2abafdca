// The events that arrive with snapshots, each turned into sounds, effects, shake, kill-feed
// lines and the reward flash, in arrival order: every kill the client kept, and of the rest what
// the kills leave of kEventBudget a refresh, at least kOtherEventShare.
#include <algorithm>

#include "client/client.h"
#include "client/event_cap.h"
#include "render/colors.h"
#include "render/effects/event_budget.h"
#include "render/game.h"

namespace render {

namespace {

// Below this speed a bump is the soft one.
constexpr double kSlowBump = 220;

}  // namespace

void Game::processEvents() {
  if (!cl) return;
  std::vector<sim::Event> events = cl->DrainEvents();
  auto isKill = [](const sim::Event& e) { return e.Type == sim::EventKill; };
  const size_t kills = static_cast<size_t>(std::count_if(events.begin(), events.end(), isKill));
  client::KeepEvents(events, kills + kEventBudget - std::min(kills, kEventBudget - kOtherEventShare));
  // Of a refresh's kills only the last few can stay on the feed: the lines of those before are
  // not made, only pushed out, so a flood of kills costs what each one's reward and death cost.
  size_t kill = 0;
  for (const sim::Event& e : events) {
    if (isKill(e) && kill++ + kFeedLines < kills) {
      rewardOrDeath(e);
      continue;
    }
    reactTo(e);
  }
}

void Game::reactTo(const sim::Event& e) {
  // Slot 0 of the level sounds is empty: a level-0 event sounds as level 1.
  const int lvl = clampLvl(e.Level);
  switch (e.Type) {
    case sim::EventFire:
      if (!sfx) break;
      if (e.IsBomb) {
        playSound(sfx->bombLaunch, e.Pos, 0.9);
      } else {
        playSound(sfx->shootBuf(lvl), e.Pos, 0.6);
      }
      break;
    case sim::EventBump:
      if (!sfx) break;
      if (e.Vel.Len() < kSlowBump) {
        playSound(sfx->slowBump, e.Pos, 0.9);
      } else {
        playSound(sfx->wall, e.Pos, 1.0);
      }
      break;
    case sim::EventHit:
      if (e.IsBomb) {
        spawnBombHitFlash(e.LowHealth, e.Pos);
      } else {
        spawnSplatter(e.Pos, e.Vel);
        if (sfx) playSound(sfx->ts, e.Pos, 0.7);
      }
      if (e.LowHealth) shedHullChip(e.Pos, e.Vel);
      break;
    case sim::EventExplode:
      spawnExplosion(shipColorAt(e.Pos), e.IsBomb, e.Pos, e.Vel, e.BombDir);
      playSound(boomBuf(), e.Pos, 1.0);
      break;
    case sim::EventBombBlast:
      if (waves.size() < kWaveCeiling) {
        waves.push_back({e.Pos, 0.55, 0.55, e.Radius, levelColors[static_cast<size_t>(lvl)]});
      }
      spawnBombFlash(e.Level, e.Pos);
      playSound(boomBuf(), e.Pos, 1.3);
      addBombShake(e.Pos, e.Radius);
      if (bombMarks.size() < kBombMarkCeiling) bombMarks.push_back({e.Pos, 0});
      break;
    case sim::EventKill:
      addKill(e.Killer, e.Victim);
      rewardOrDeath(e);
      break;
    case sim::EventWarp:
      break;
    case sim::EventMineLaid:
      if (sfx) playSound(sfx->mineBuf(lvl), e.Pos, 0.85);
      break;
    case sim::EventSpawn:
      if (spawnFX.size() < kSpawnFXCeiling) spawnFX.push_back({e.Pos, 0.28, 0.28, 34});
      if (sfx) playSound(sfx->warpIn, e.Pos, 0.6);
      if (const snapshot::Ship* s = shipAt(e.Pos, 12)) spawnTimer[s->ID] = 0.28;
      break;
    default:
      break;
  }
}

void Game::rewardOrDeath(const sim::Event& kill) {
  const snapshot::Ship* p = playerShip();
  if (!p) return;
  // A self-kill names no killer, so it pays no reward flash.
  if (!kill.Killer.empty() && kill.Killer == p->Pilot) {
    gainMoney = kill.MoneyReward;
    gainExp = kill.ExpGained;
    gainTimer = 5;
  }
  if (kill.Victim == p->Pilot) {
    deathKiller = kill.Killer;
    showTip("death", "You respawn automatically. Recharge by resting in a green SAFETY ZONE.");
  }
}

const snapshot::Ship* Game::shipAt(sim::Vec2 pos, double maxDist) const {
  if (!snap) return nullptr;
  const snapshot::Ship* best = nullptr;
  double bestD = 0;
  for (const snapshot::Ship& s : snap->Ships) {
    if (!s.Alive) continue;
    const double d = s.Pos.Sub(pos).Len();
    if (d > maxDist) continue;
    if (!best || d <= bestD) {
      best = &s;
      bestD = d;
    }
  }
  return best;
}

Color Game::shipColorAt(sim::Vec2 pos) const {
  if (snap) {
    for (const snapshot::Ship& s : snap->Ships) {
      if (!s.Alive && s.Pos.Sub(pos).Len() < 1) return freqColor(s.Freq);
    }
  }
  return Color{255, 120, 120, 255};
}

}  // namespace render
