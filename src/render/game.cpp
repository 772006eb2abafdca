// The game object's defaults, options, ship lookups and the per-tick bookkeeping that needs no
// client: trails, thrust timers, ageing, the bench follow-up, the flight keys and the free camera.
#include "render/game.h"

#include <algorithm>
#include <cmath>

#include "platform/input.h"
#include "ui/hit.h"

namespace render {

using platform::Key;

Game::Game() = default;
Game::~Game() = default;

// Muting makes playUI and menuClick return before they touch the sound bank, and clearing
// titleScreen drops the title card.
void Game::EnableScreenshot(const std::string& path, int n) {
  shotPath = path;
  shotAfter = n;
  muted = true;
  titleScreen = false;
}

// The hook is moved out and the member nulled before the call, so a second call, even one made
// from inside the hook, returns at once. The explicit null is needed because a moved-from
// std::function is left in an unspecified state.
void Game::Shutdown() {
  if (!onShutdown) return;
  auto hook = std::move(onShutdown);
  onShutdown = nullptr;
  hook();
}

// Not const: when the followed ship is gone, focusID itself is rewritten to playerID, so the view
// stays on the own ship even if the old id returns. The result can still be null.
const snapshot::Ship* Game::focusShip() {
  if (!snap) return nullptr;
  if (const snapshot::Ship* s = snap->ShipByID(focusID)) return s;
  focusID = playerID;
  return snap->ShipByID(playerID);
}

const snapshot::Ship* Game::controlledShip() const { return snap ? snap->ShipByID(controlledID) : nullptr; }
const snapshot::Ship* Game::playerShip() const { return snap ? snap->ShipByID(playerID) : nullptr; }

int Game::botCount() const {
  if (!snap) return 0;
  return static_cast<int>(std::count_if(snap->Ships.begin(), snap->Ships.end(), [](const auto& s) { return s.IsBot; }));
}

bool Game::hover(int minX, int minY, int maxX, int maxY) const {
  return ui::hover(platform::Rect{minX, minY, maxX, maxY});
}

// A key is recorded only when its tip is really shown, so one held back by tipsOff can still
// appear later. A new tip replaces the current one and restarts the 5.5 seconds.
void Game::showTip(const std::string& key, const std::string& text) {
  if (!pump || tipsOff || tipsShown.count(key)) return;
  tipsShown.insert(key);
  tipText = text;
  tipTimer = 5.5;
}

void Game::playUI(const platform::AudioBuffer& buf, double volume) const {
  if (muted || !sfx) return;
  sfx->play(buf, volume);
}

// The bank is tested first because the argument sfx->menuClick already dereferences it.
void Game::menuClick() const {
  if (muted || !sfx) return;
  sfx->play(sfx->menuClick, 0.4);
}

void Game::updateBulletTrails() {
  if (!snap) {
    bulletTrails.clear();
    return;
  }
  // Must come first: it fills projPick.trails, whose entries are indices into snap->Bullets.
  pickProjectiles();
  // Trails are drawn only in view, so only bullets near it keep one: a flood of projectiles far
  // away costs nothing here.
  auto kept = [&](uint32_t i) { return onScreen(snap->Bullets[i].Pos, kBulletTrailMargin); };
  // Mostly the same bullets keep their trails as in the last update, in the same order: each
  // takes its new position in place.
  size_t k = 0;
  // k counts the leading matches between the kept bullets and the old trails; SIZE_MAX marks a
  // mismatch. With old ids 3, 5, 9 and kept bullets 3, 5, k ends at 2, not 3, so the lists are
  // rebuilt below.
  for (uint32_t i : projPick.trails) {
    if (!kept(i)) continue;
    if (k == bulletTrails.size() || bulletTrails[k].id != snap->Bullets[i].ID) {
      k = SIZE_MAX;
      break;
    }
    k++;
  }
  if (k == bulletTrails.size()) {
    k = 0;
    for (uint32_t i : projPick.trails) {
      if (kept(i)) bulletTrails[k++].push(snap->Bullets[i].Pos);
    }
    return;
  }
  bulletTrailsB.clear();
  // Snapshots list bullets in id order, so the old list is walked once alongside.
  size_t at = 0;
  // at only moves forward. With old ids 2, 5, 9 and bullets 5, 9, 12 it goes to 1, 2 and then 3,
  // the end, so bullet 12 starts an empty trail.
  for (uint32_t i : projPick.trails) {
    if (!kept(i)) continue;
    const snapshot::Bullet& b = snap->Bullets[i];
    if (at < bulletTrails.size() && bulletTrails[at].id < b.ID) {
      auto below = [](const bulletTrail& x, uint64_t id) { return x.id < id; };
      at = static_cast<size_t>(std::lower_bound(bulletTrails.begin() + static_cast<std::ptrdiff_t>(at),
                                                bulletTrails.end(), b.ID, below) -
                               bulletTrails.begin());
    }
    const bulletTrail* old = at < bulletTrails.size() && bulletTrails[at].id == b.ID ? &bulletTrails[at] : nullptr;
    // If 9 is listed before 5, at has already passed 5; the full search still finds its trail, so
    // its history is kept.
    if (!old) old = trailOf(b.ID);  // new, or listed out of order
    bulletTrail& t = old ? bulletTrailsB.emplace_back(*old) : bulletTrailsB.emplace_back();
    t.id = b.ID;
    t.push(b.Pos);
  }
  // Both trailOf and the forward walk search by binary search, so the list must be in id order
  // before it is swapped in.
  auto less = [](const bulletTrail& x, const bulletTrail& y) { return x.id < y.id; };
  if (!std::is_sorted(bulletTrailsB.begin(), bulletTrailsB.end(), less)) {
    std::stable_sort(bulletTrailsB.begin(), bulletTrailsB.end(), less);
  }
  std::swap(bulletTrails, bulletTrailsB);
}

// The pointer refers into bulletTrails and must not be kept across an update, which swaps or
// overwrites that list.
const bulletTrail* Game::trailOf(uint64_t id) const {
  auto below = [](const bulletTrail& x, uint64_t v) { return x.id < v; };
  auto it = std::lower_bound(bulletTrails.begin(), bulletTrails.end(), id, below);
  return it != bulletTrails.end() && it->id == id ? &*it : nullptr;
}

namespace {

// Drops the entries of ships the snapshot no longer has.
void sweep(std::map<uint64_t, double>& m, const snapshot::World& w) {
  for (auto it = m.begin(); it != m.end();) {
    if (w.ShipByID(it->first)) {
      ++it;
    } else {
      it = m.erase(it);
    }
  }
}

template <class T, class Pred>
void eraseIf(std::vector<T>& v, Pred p) {
  v.erase(std::remove_if(v.begin(), v.end(), p), v.end());
}

}  // namespace

void Game::updateThrustTimers() {
  if (!snap) return;
  for (const snapshot::Ship& s : snap->Ships) {
    double& t = thrustTimer[s.ID];
    // Counts updates at 120 a second: 60 without thrust give 0.5. A dead ship counts as not
    // thrusting, and a new ship's entry starts from 0.
    t = s.Alive && s.Control.Thrust ? 0 : t + 1.0 / 120;
  }
  // The loop has just given every listed ship an entry, so a larger map must hold stale ones.
  // Leftovers in a smaller spawnTimer run out in ageCosmetics.
  if (thrustTimer.size() > snap->Ships.size()) sweep(thrustTimer, *snap);
  if (spawnTimer.size() > snap->Ships.size()) sweep(spawnTimer, *snap);
}

void Game::ageCosmetics(double dt) {
  // The decay is per call and ignores dt: a shake of 1 falls to about 0.134 on the ninth call and
  // is cut to 0.
  shakeMag *= 0.8;
  if (shakeMag < 0.15) shakeMag = 0;
  stepParticles(dt);
  stepDebris(dt);
  for (auto& w : waves) w.life -= dt;
  eraseIf(waves, [](const shockwave& w) { return w.life <= 0; });
  for (auto& f : spawnFX) f.life -= dt;
  // The type needs its namespace here because the member spawnFX hides it.
  eraseIf(spawnFX, [](const render::spawnFX& f) { return f.life <= 0; });
  for (auto& m : bombMarks) m.age += dt;
  eraseIf(bombMarks, [](const bombMark& m) { return m.age >= 1.6; });
  for (auto it = spawnTimer.begin(); it != spawnTimer.end();) {
    it->second -= dt;
    it = it->second <= 0 ? spawnTimer.erase(it) : std::next(it);
  }
  if (noticeTimer > 0) noticeTimer -= dt;
  if (tipTimer > 0) tipTimer -= dt;
  for (auto it = slotFlash.begin(); it != slotFlash.end();) {
    it->second -= dt;
    it = it->second <= 0 ? slotFlash.erase(it) : std::next(it);
  }
  if (gainTimer > 0) gainTimer -= dt;
  for (auto& k : killFeed) k.life -= dt;
  eraseIf(killFeed, [](const killMsg& k) { return k.life <= 0; });
  for (auto& c : chatLog) c.life -= dt;
  eraseIf(chatLog, [](const chatMsg& c) { return c.life <= 0; });
}

void Game::syncElimination() {
  const snapshot::Ship* p = playerShip();
  if (!p) return;
  // Acts once per benching: zeroing controlledID makes this test fail on the next update, so the
  // player can then move the camera or follow others. The eliminated flag remembers to hand
  // control back after the bench.
  if (p->Benched && controlledID == playerID) {
    eliminated = true;
    controlledID = 0;
    focusID = playerID;
    freeCam = true;
    // camX and camY are the view's top-left corner and the free camera holds its centre, so the
    // picture does not jump: camX 100 with a 1280 view gives 740.
    camFreeX = camX + viewW / 2;
    camFreeY = camY + viewH / 2;
  } else if (eliminated && !p->Benched) {
    eliminated = false;
    controlledID = focusID = playerID;
    freeCam = false;
  }
}

sim::Input Game::readInput() {
  using platform::IsKeyPressed;
  sim::Input in;
  in.Thrust = IsKeyPressed(Key::Up) || IsKeyPressed(Key::W);
  in.Reverse = IsKeyPressed(Key::Down) || IsKeyPressed(Key::S);
  in.Left = IsKeyPressed(Key::Left) || IsKeyPressed(Key::A);
  in.Right = IsKeyPressed(Key::Right) || IsKeyPressed(Key::D);
  in.Fire = IsKeyPressed(Key::Space);
  in.Bomb = IsKeyPressed(Key::Tab);
  in.LayMine = IsKeyPressed(Key::Slash);
  in.Afterburner = IsKeyPressed(Key::LeftShift) || IsKeyPressed(Key::RightShift);
  // Tests the press, not the hold, or a held key would restart the notice timer on every update.
  // LayMine stays set either way.
  if (platform::IsKeyJustPressed(Key::Slash)) {
    const snapshot::Ship* c = controlledShip();
    if (c && c->Stats.MaxMines > 0 && snap) {
      const auto laid = std::count_if(snap->Bullets.begin(), snap->Bullets.end(),
                                      [&](const snapshot::Bullet& b) { return b.IsMine && b.OwnerID == c->ID; });
      if (laid >= c->Stats.MaxMines) {
        noticeText = "TOO MANY MINES";
        noticeTimer = 1.5;
      }
    }
  }
  if (in.Afterburner) {
    showTip("afterburner", "Afterburner drains energy fast, and energy is your health. Keep an eye on the bar.");
  }
  return in;
}

void Game::panFreeCam() {
  using platform::IsKeyPressed;
  const bool fast = IsKeyPressed(Key::LeftShift) || IsKeyPressed(Key::RightShift);
  // Speeds are per second and split over 120 updates: about 9.2 a step, or 23.3 with shift.
  // Opposite keys cancel out.
  const double step = (fast ? 2800.0 : 1100.0) / 120;
  if (IsKeyPressed(Key::Up) || IsKeyPressed(Key::W)) camFreeY -= step;
  if (IsKeyPressed(Key::Down) || IsKeyPressed(Key::S)) camFreeY += step;
  if (IsKeyPressed(Key::Left) || IsKeyPressed(Key::A)) camFreeX -= step;
  if (IsKeyPressed(Key::Right) || IsKeyPressed(Key::D)) camFreeX += step;
  // Without the limit, a key held at the map's edge would build up distance that has to be undone
  // before the view moves back.
  camFreeX = clamp(camFreeX, 0, mapInfo.Width);
  camFreeY = clamp(camFreeY, 0, mapInfo.Height);
}

}  // namespace render
