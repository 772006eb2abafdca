// The own ship runs ahead of the arena: each input is applied at once to a private copy in a small
// world holding only the map's static geometry, and each snapshot rebases that copy and replays
// the inputs the arena has not acknowledged yet. The jump this causes is shown as a decaying error.
#include <cmath>

#include "client/client.h"

namespace client {
namespace {

// Finite server numbers can still step into infinities (absurd statistics); such a copy is
// dropped rather than shown.
bool finiteShip(const sim::Ship& s) {
  return std::isfinite(s.Pos.X) && std::isfinite(s.Pos.Y) && std::isfinite(s.Vel.X) &&
         std::isfinite(s.Vel.Y) && std::isfinite(s.Angle) && std::isfinite(s.Energy);
}

}  // namespace

void Client::buildPredict() {
  sim::World w;
  w.Width = mapInfo.Width;
  w.Height = mapInfo.Height;
  w.Wall = mapInfo.Wall;
  w.Bounce = mapInfo.Bounce;
  w.Obstacles = mapInfo.Obstacles;
  w.SafeZone = mapInfo.SafeZone;
  w.SafeZones = mapInfo.SafeZones;
  w.Wormholes = mapInfo.Wormholes;
  w.BuildObstacleIndex();
  predict = std::move(w);
  predShip.reset();
  pending.clear();
  errPos = {};
  errAng = 0;
}

void Client::SendInput(const sim::Input& in, double dt) {
  seq++;
  unsentInput = protocol::InputMsg{.Seq = seq, .In = in};
  flushInput();

  if (!predict || !predShip || !predShip->Alive) return;
  if (pending.size() >= kMaxPending) pending.pop_front();
  pending.push_back({seq, in, dt});
  predShip->Control = in;
  predict->StepShipOnly(*predShip, dt);
  predict->Events.clear();  // bumps and warps of prediction: nobody reads them
  if (!finiteShip(*predShip)) return dropPredicted();
  writePredicted();
}

void Client::flushInput() {
  if (!unsentInput) return;
  // In this process there is no link to fit: every input goes.
  if (remote) {
    const Duration t = now();
    const bool floor = !inputSentAt || t - *inputSentAt >= kInputFloor;
    if (!floor && conn->QueuedFor() > kInputQueueFor) return;
    inputSentAt = t;
  }
  auto bytes = protocol::EncodeClient(
      {.Kind = protocol::ClientInput, .Input = std::make_shared<protocol::InputMsg>(*unsentInput)});
  unsentInput.reset();
  if (!bytes.ok()) return;
  if (remote) {
    (void)conn->SendReplaceable(std::move(*bytes), nullptr);
  } else {
    (void)conn->SendUnreliable(*bytes);
  }
}

void Client::reconcile() {
  if (!predict) return;
  const snapshot::Ship* own = snap.ShipByID(myID);
  if (!own) return;
  const bool first = !predShip;
  if (first) {
    predShip.emplace();
    predShip->ID = own->ID;
  }
  const sim::Vec2 shownPos = predShip->Pos;
  const double shownAng = predShip->Angle;

  sim::Ship& p = *predShip;
  p.Stats = own->Stats;
  p.Pos = own->Pos;
  p.Vel = own->Vel;
  p.Angle = own->Angle;
  p.Energy = own->Energy;
  p.Alive = own->Alive;

  // Sequence numbers compare as unsigned: done means not greater than the acknowledged one.
  while (!pending.empty() && pending.front().seq <= snap.AckSeq) pending.pop_front();
  if (p.Alive) {
    for (const pendingInput& in : pending) {
      p.Control = in.in;
      predict->StepShipOnly(p, in.dt);
    }
    predict->Events.clear();
    if (!finiteShip(p)) return dropPredicted();
  } else {
    pending.clear();
  }

  if (first || own->Warped) {
    errPos = {};
    errAng = 0;
  } else {
    errPos = errPos.Add(shownPos.Sub(p.Pos));
    errAng += angleDiff(shownAng, p.Angle);
    if (!std::isfinite(errPos.X) || !std::isfinite(errPos.Y) || !std::isfinite(errAng)) {
      errPos = {};
      errAng = 0;
    }
  }
  predOffset = p.Alive ? p.Pos.Sub(own->Pos) : sim::Vec2{};
  writePredicted();
}

void Client::dropPredicted() {
  predShip.reset();
  pending.clear();
  errPos = {};
  errAng = 0;
}

void Client::writePredicted() {
  if (!predShip) return;
  snapshot::Ship* own = snap.ShipByID(myID);
  if (!own) return;
  own->Pos = predShip->Pos.Add(errPos);
  own->Vel = predShip->Vel;
  own->Angle = predShip->Angle + errAng;
  own->Energy = predShip->Energy;
  own->Control = predShip->Control;
}

void Client::SmoothPredicted(double dt) {
  if (!predShip) return;
  const double k = std::exp(-dt / 0.05);
  errPos = errPos.Scale(k);
  errAng *= k;
  const double k2 = std::exp(-dt / 0.06);
  predShown = predOffset.Scale(1 - k2).Add(predShown.Scale(k2));
  writePredicted();
}

}  // namespace client
