#include "snapshot/project.h"

#include <algorithm>
#include <iterator>
#include <string>

#include "snapshot/keep_events.h"
#include "snapshot/wire.h"

namespace snapshot {

namespace {

// A text past what a client takes is cut to it.
void copyText(const std::string& from, std::string& to) {
  to.assign(from, 0, std::min<size_t>(from.size(), kMaxText));
}

// The events a client takes, in their order: every kill (the newest kMaxEvents of them at most),
// then the newest of the rest in the room the kills leave.
void copyEvents(const std::vector<sim::Event>& in, std::vector<sim::Event>& out) {
  out.assign(in.begin(), in.end());
  KeepEvents(out, kMaxEvents);
}

}  // namespace

MapInfo CaptureMap(const sim::World& w) {
  MapInfo m;
  m.Width = w.Width;
  m.Height = w.Height;
  m.Wall = w.Wall;
  m.Bounce = w.Bounce;
  m.SafeZone = w.SafeZone;
  m.Obstacles = w.Obstacles;
  m.Asteroids = w.Asteroids;
  m.SafeZones = w.SafeZones;
  m.HillZones = w.HillZones;
  m.Wormholes = w.Wormholes;
  m.Init();
  return m;
}

void FitMode(ModeState& m) {
  for (std::string* text : {&m.Name, &m.Status, &m.Winner}) {
    if (text->size() > kMaxText) text->resize(kMaxText);
  }
  if (m.Standings.size() > kMaxEntries) m.Standings.resize(kMaxEntries);
  while (m.ShipLives.size() > kMaxEntries) m.ShipLives.erase(std::prev(m.ShipLives.end()));
}

void Project(const sim::World& w, World& s, const std::vector<sim::Event>& events) {
  s.Tick++;
  // Resizing in place keeps the storage of the list and of the ships' strings.
  s.Ships.resize(w.Ships.size());
  for (size_t i = 0; i < w.Ships.size(); i++) {
    const sim::Ship* src = w.Ships[i].get();
    Ship& d = s.Ships[i];
    d.ID = src->ID;
    copyText(src->Name, d.Name);
    copyText(src->Pilot, d.Pilot);
    copyText(src->HullType, d.HullType);
    copyText(src->Persona.Name, d.PersonaName);
    d.Pos = src->Pos;
    d.Vel = src->Vel;
    d.Angle = src->Angle;
    d.Stats = src->Stats;
    d.Control = src->Control;
    d.Loadout = src->Loadout;
    d.Energy = src->Energy;
    d.Alive = src->Alive;
    d.Benched = src->Benched;
    d.IsBot = src->IsBot;
    d.Warped = src->Warped;
    d.RespawnTimer = src->RespawnTimer;
    d.Score = src->Score;
    d.Bounty = src->Bounty;
    d.Exp = src->Exp;
    d.GunLevel = src->GunLevel;
    d.BombLevel = src->BombLevel;
    d.BombProx = src->BombProx;
    d.Freq = src->Freq;
  }
  // Past what a client takes, the oldest projectiles are left out: they are the nearest their end.
  const size_t skipped = w.Bullets.size() - std::min<size_t>(w.Bullets.size(), kMaxBullets);
  s.Bullets.resize(w.Bullets.size() - skipped);
  for (size_t i = 0; i < s.Bullets.size(); i++) {
    const sim::Bullet& b = w.Bullets[skipped + i];
    Bullet& d = s.Bullets[i];
    d.ID = b.ID;
    d.OwnerID = b.Owner ? b.Owner->ID : 0;
    d.Pos = b.Pos;
    d.Vel = b.Vel;
    d.Level = b.Level;
    d.Bounces = b.Bounces;
    d.IsBomb = b.IsBomb;
    d.IsMine = b.IsMine;
    d.IsShrapnel = b.IsShrapnel;
  }
  copyEvents(events, s.Events);
  s.Reindex();
}

}  // namespace snapshot
