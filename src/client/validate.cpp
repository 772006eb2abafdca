#include "client/validate.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "base/format.h"
#include "base/line.h"
#include "maps/coverage.h"
#include "maps/limits.h"
#include "protocol/messages_wire.h"
#include "recordstream/type.h"
#include "transport/tcp.h"

namespace client {
namespace {

// The largest join answer a host makes fits one frame: its map grid at three bytes a tile at
// most, its tileset, and the rest of a real answer (a few hundred kB).
static_assert(maps::kMaxGridTiles * 3 + maps::kMaxTilesetBytes + (uint64_t{1} << 20) <= transport::kMaxFrame);

using recordstream::Kind;
using recordstream::Type;

bool finiteFloat(const void* p, uint8_t width) {
  if (width == 4) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return std::isfinite(f);
  }
  double d;
  std::memcpy(&d, p, sizeof d);
  return std::isfinite(d);
}

// The float members of a record that holds nothing but numbers, flags, texts and such records
// (as a projectile or an event does), by offset and width; false when it holds anything else.
bool flatFloats(const Type& t, size_t base, std::vector<std::pair<size_t, uint8_t>>& out) {
  for (const auto& f : t.fields) {
    const Type& ft = f.type();
    switch (ft.kind) {
      case Kind::Float: out.push_back({base + f.offset, ft.width}); break;
      case Kind::Bool:
      case Kind::Int:
      case Kind::Uint:
      case Kind::String:
      case Kind::Bytes: break;
      case Kind::Record:
        if (!flatFloats(ft, base + f.offset, out)) return false;
        break;
      default: return false;
    }
  }
  return true;
}

// Walks a value through its wire description, as the stream writer does.
bool finite(const Type& t, const void* p) {
  switch (t.kind) {
    case Kind::Float:
      if (t.width == 4) {
        float f;
        std::memcpy(&f, p, sizeof f);
        return std::isfinite(f);
      } else {
        double d;
        std::memcpy(&d, p, sizeof d);
        return std::isfinite(d);
      }
    case Kind::Record:
      for (const auto& f : t.fields) {
        if (!finite(f.type(), static_cast<const char*>(p) + f.offset)) return false;
      }
      return true;
    case Kind::List:
    case Kind::Array: {
      const Type& e = t.elem();
      if (e.kind == Kind::Bool || e.kind == Kind::Int || e.kind == Kind::Uint ||
          e.kind == Kind::String || e.kind == Kind::Bytes) {
        return true;
      }
      const size_t n = t.seq->size(p);
      const char* d = static_cast<const char*>(t.seq->data(p));
      // A list of flat records (a flood of projectiles or events) is checked at its floats'
      // offsets directly, without walking each element's description.
      std::vector<std::pair<size_t, uint8_t>> floats;
      if (n > 1 && e.kind == Kind::Record && flatFloats(e, 0, floats)) {
        for (size_t i = 0; i < n; i++) {
          const char* q = d + i * t.seq->elem_size;
          for (const auto& [off, width] : floats) {
            if (!finiteFloat(q + off, width)) return false;
          }
        }
        return true;
      }
      for (size_t i = 0; i < n; i++) {
        if (!finite(e, d + i * t.seq->elem_size)) return false;
      }
      return true;
    }
    case Kind::Map: {
      struct Ctx {
        const Type* key;
        const Type* elem;
      } ctx{&t.key(), &t.elem()};
      return t.map->each(p, &ctx, [](void* c, const void* k, const void* v) {
        const Ctx& x = *static_cast<const Ctx*>(c);
        return finite(*x.key, k) && finite(*x.elem, v);
      });
    }
    case Kind::Pointer: {
      const void* q = t.ptr->get(p);
      return q == nullptr || finite(t.elem(), q);
    }
    default: return true;
  }
}

bool finiteRects(const std::vector<sim::Rect>& rs) {
  for (const sim::Rect& r : rs) {
    if (!std::isfinite(r.X) || !std::isfinite(r.Y) || !std::isfinite(r.W) || !std::isfinite(r.H)) {
      return false;
    }
  }
  return true;
}

// The tiles of the grid that the rectangles checked so far cover, one bit each: the grid is
// at most maps::kMaxGridTiles tiles (checked first), 2.1 MB.
struct tileBits {
  uint64_t cols = 0;
  std::vector<uint64_t> words;

  tileBits(int64_t c, int64_t r)
      : cols(static_cast<uint64_t>(c)), words((static_cast<uint64_t>(c) * static_cast<uint64_t>(r) + 63) / 64, 0) {}

  // Marks tiles [c, c + w) of row r; false when one of them was marked before.
  bool take(uint64_t c, uint64_t r, uint64_t w) {
    for (uint64_t b = r * cols + c, e = b + w; b < e;) {
      const uint64_t lo = b % 64, n = std::min<uint64_t>(64 - lo, e - b);
      const uint64_t mask = (n == 64 ? ~uint64_t{0} : (uint64_t{1} << n) - 1) << lo;
      uint64_t& word = words[b / 64];
      if (word & mask) return false;
      word |= mask;
      b += n;
    }
    return true;
  }
};

// The number of whole tiles, at most n, that v px is, computed as the compile computes a
// tile's edge (k x ts, one rounding); -1 when it is none.
int64_t tilesIn(double v, double ts, int64_t n) {
  const double k = std::round(v / ts);
  if (!(k >= 0 && k <= static_cast<double>(n)) || k * ts != v) return -1;
  return static_cast<int64_t>(k);
}

// Every rectangle is whole tiles of the grid inside it (one tile each when single), not empty,
// and shares no tile with another. The grid is valid and is the arena.
base::Status checkTiles(std::string_view what, const std::vector<sim::Rect>& rs, const snapshot::MapInfo& m,
                        bool single) {
  if (rs.empty()) return base::Ok();
  const double ts = m.GridTile;
  tileBits taken(m.GridCols, m.GridRows);
  for (size_t i = 0; i < rs.size(); i++) {
    const sim::Rect& r = rs[i];
    if (!(r.W > 0 && r.H > 0)) {
      return base::Errorf("client: map information: %s %d is empty (%vx%v)", what, i, r.W, r.H);
    }
    const int64_t c = tilesIn(r.X, ts, m.GridCols), row = tilesIn(r.Y, ts, m.GridRows);
    const int64_t w = tilesIn(r.W, ts, m.GridCols), h = tilesIn(r.H, ts, m.GridRows);
    if (c < 0 || row < 0 || w < 1 || h < 1 || c + w > m.GridCols || row + h > m.GridRows ||
        (single && (w != 1 || h != 1))) {
      return base::Errorf("client: map information: %s %d (%v, %v, %v, %v) is not %s of %v px inside the arena",
                          what, i, r.X, r.Y, r.W, r.H, single ? "one tile" : "whole tiles", ts);
    }
    for (int64_t y = row; y < row + h; y++) {
      if (!taken.take(static_cast<uint64_t>(c), static_cast<uint64_t>(y), static_cast<uint64_t>(w))) {
        return base::Errorf("client: map information: %s %d shares a tile with another", what, i);
      }
    }
  }
  return base::Ok();
}

}  // namespace

base::Status CheckFinite(const protocol::ServerMsg& m) {
  if (!finite(recordstream::TypeOf<protocol::ServerMsg>(), &m)) {
    return base::Error("client: message holds a number that is not finite");
  }
  return base::Ok();
}

base::Status CheckMapInfo(const snapshot::MapInfo& m) {
  for (double side : {m.Width, m.Height}) {
    if (!(side > 0 && side <= kMaxArenaSide)) {
      return base::Errorf("client: map information: arena size %vx%v out of range", m.Width,
                          m.Height);
    }
  }
  if (!std::isfinite(m.Wall) || !std::isfinite(m.Bounce)) {
    return base::Error("client: map information: wall or bounce not finite");
  }
  if (!finiteRects(m.Obstacles) || !finiteRects(m.Asteroids) || !finiteRects(m.SafeZones) ||
      !finiteRects(m.HillZones) || !finiteRects({m.SafeZone})) {
    return base::Error("client: map information: rectangle not finite");
  }
  for (const sim::Wormhole& w : m.Wormholes) {
    if (!std::isfinite(w.Pos.X) || !std::isfinite(w.Pos.Y) || !std::isfinite(w.Radius) ||
        !std::isfinite(w.Dest.X) || !std::isfinite(w.Dest.Y)) {
      return base::Error("client: map information: wormhole not finite");
    }
  }
  for (auto [what, rects] : {std::pair{"obstacles", &m.Obstacles}, std::pair{"safe zones", &m.SafeZones}}) {
    if (base::Status st = maps::CheckCoverage(what, {*rects}, m.Width, m.Height); !st.ok()) {
      return base::Errorf("client: map information: %w", st.error());
    }
  }

  if (m.GridCols < 0 || m.GridRows < 0 || m.GridCols > maps::kMaxGridTiles ||
      m.GridRows > maps::kMaxGridTiles || m.GridCols * m.GridRows > maps::kMaxGridTiles) {
    return base::Errorf("client: map information: render grid %dx%d out of range", m.GridCols,
                        m.GridRows);
  }
  // A grid whose length differs from GridCols x GridRows (the empty one of a map without render
  // tiles among them) is drawn as no tiles at all, so it needs no check here.
  const bool empty = m.GridCols * m.GridRows == 0;
  if (!(m.GridTile >= 0 && m.GridTile <= maps::kMaxTileSize) || (!empty && !(m.GridTile > 0))) {
    return base::Errorf("client: map information: tile size %v out of range", m.GridTile);
  }
  if (m.Obstacles.empty() && m.Asteroids.empty()) return base::Ok();
  if (empty || static_cast<double>(m.GridCols) * m.GridTile != m.Width ||
      static_cast<double>(m.GridRows) * m.GridTile != m.Height) {
    return base::Errorf("client: map information: arena %vx%v is not its grid of %dx%d tiles of %v px",
                        m.Width, m.Height, m.GridCols, m.GridRows, m.GridTile);
  }
  if (base::Status st = checkTiles("obstacle", m.Obstacles, m, false); !st.ok()) return st;
  return checkTiles("asteroid", m.Asteroids, m, true);
}

namespace {

// Most texts are already short and plain: those are left as they are, without a copy.
void cut(std::string& s, size_t n) {
  if (s.size() <= n && (s.empty() || (s.front() != ' ' && s.back() != ' '))) {
    bool plain = true;
    for (char c : s) plain = plain && c > 31 && c < 127;
    if (plain) return;
  }
  s = base::CutLine(s, n);
}

}  // namespace

void CutTexts(protocol::ServerMsg& m) {
  if (m.Snapshot) {
    snapshot::World& w = *m.Snapshot;
    for (snapshot::Ship& s : w.Ships) {
      cut(s.Name, kNameRunes);
      cut(s.Pilot, kNameRunes);
      cut(s.HullType, kNameRunes);
      cut(s.PersonaName, kNameRunes);
    }
    for (sim::Event& e : w.Events) {
      cut(e.Killer, kNameRunes);
      cut(e.Victim, kNameRunes);
    }
    cut(w.Mode.Name, kTextRunes);
    cut(w.Mode.Status, kTextRunes);
    cut(w.Mode.Winner, kTextRunes);
  }
  if (m.Chat) {
    cut(m.Chat->From, kNameRunes);
    cut(m.Chat->Text, kChatRunes);
  }
  if (m.Result) cut(m.Result->Msg, kTextRunes);
  if (m.Reject) cut(m.Reject->Reason, kTextRunes);
}

void DropUnknownEvents(std::vector<sim::Event>& events) {
  std::erase_if(events, [](const sim::Event& e) {
    return e.Type < sim::EventFire || e.Type > sim::EventSpawn;
  });
}

}  // namespace client
