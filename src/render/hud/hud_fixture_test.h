// Fixture of the overlay tests: a game object over a hand-made snapshot, drawn onto the
// recording renderer, with lookups of the texts, rectangles and circles it drew.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/recorder.h"
#include "render/game.h"

namespace render::hudtest {

using platform::Call;
using platform::CallOp;

struct Scene {
  Game g;
  snapshot::World w;
  platform::Recorder rec;
  platform::ScopedRenderer scope{&rec};
  platform::Image screen = platform::NewImage(1280, 720);

  Scene() {
    g.muted = true;
    g.snap = &w;
    g.mapInfo.Width = 4000;
    g.mapInfo.Height = 3000;
  }

  // A live ship on freq 0 with 1,500 maximum energy; the first one added is the own ship.
  snapshot::Ship& addShip(uint64_t id, std::string pilot, double energy = 1500) {
    snapshot::Ship s;
    s.ID = id;
    s.Pilot = std::move(pilot);
    s.Pos = {1000, 800};
    s.Alive = true;
    s.Energy = energy;
    s.Stats.MaxEnergy = 1500;
    s.Stats.Radius = 14;
    w.Ships.push_back(s);
    w.Reindex();
    if (g.playerID == 0) g.playerID = g.controlledID = g.focusID = id;
    return w.Ships.back();
  }
  snapshot::Ship& ship(uint64_t id) { return *w.ShipByID(id); }

  template <class Fn>
  const std::vector<Call>& draw(Fn fn) {
    rec.Reset();
    fn(screen);
    return rec.Calls();
  }

  // The texts drawn, in order.
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText) out.push_back(c.Text);
    }
    return out;
  }
  // The first text call whose text equals s.
  const Call* text(std::string_view s) const {
    for (const Call& c : rec.Calls()) {
      if (c.Op == CallOp::DrawText && c.Text == s) return &c;
    }
    return nullptr;
  }
  // Every call of one kind.
  std::vector<Call> calls(CallOp op) const {
    std::vector<Call> out;
    for (const Call& c : rec.Calls()) {
      if (c.Op == op) out.push_back(c);
    }
    return out;
  }
};

// Text drawn at (x, y) in colour c.
inline ::testing::AssertionResult textAt(const Call* c, int x, int y, platform::Color col) {
  if (!c) return ::testing::AssertionFailure() << "text not drawn";
  if (c->Args.size() < 2 || c->Args[0] != static_cast<float>(x) || c->Args[1] != static_cast<float>(y) ||
      !(c->Col == col)) {
    return ::testing::AssertionFailure() << "drawn as " << c->String();
  }
  return ::testing::AssertionSuccess();
}

// The first text that starts with prefix, as a string; empty when none.
inline std::string textStarting(const Scene& s, std::string_view prefix) {
  for (const std::string& t : s.texts()) {
    if (t.starts_with(prefix)) return t;
  }
  return "";
}

// An event of type t at pos, as a snapshot carries it.
inline sim::Event ev(sim::EventType t, sim::Vec2 pos = {1000, 800}) {
  sim::Event e;
  e.Type = t;
  e.Pos = pos;
  return e;
}

}  // namespace render::hudtest
