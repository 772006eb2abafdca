#include "snapshot/project.h"

namespace snapshot {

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

void Project(const sim::World& w, World& s, const std::vector<sim::Event>& events) {
  s.Tick++;
  // Resizing in place keeps the storage of the list and of the ships' strings.
  s.Ships.resize(w.Ships.size());
  for (size_t i = 0; i < w.Ships.size(); i++) {
    const sim::Ship* src = w.Ships[i].get();
    Ship& d = s.Ships[i];
    d.ID = src->ID;
    d.Name = src->Name;
    d.Pilot = src->Pilot;
    d.HullType = src->HullType;
    d.PersonaName = src->Persona.Name;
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
  s.Bullets.resize(w.Bullets.size());
  for (size_t i = 0; i < w.Bullets.size(); i++) {
    const sim::Bullet& b = w.Bullets[i];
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
  s.Events.assign(events.begin(), events.end());
  s.Reindex();
}

}  // namespace snapshot
