// Snapshot messages through the envelope, as a host sends them to a TCP session and a client
// takes them in: real snapshot::World records of 2, 16, 32 and 64 ships built like a busy match
// (every ship with its loadout, 256 projectiles of every kind, 20 events, a mode with standings
// and lives). Targets for 32 ships: encode + DEFLATE under 300 us, inflate + decode under 120 us,
// and no more bytes on the wire than zlib's level 6 gives (the zlib_l6_bytes counter).
#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/rng.h"
#include "client/validate.h"
#include "config/ships.h"
#include "protocol/bomb_testing.h"
#include "protocol/envelope.h"
#include "protocol/messages.h"
#include "protocol/messages_wire.h"
#include "protocol/snapshot_merge.h"
#include "recordstream/reader.h"
#include "sim/persona.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Positions and speeds with full mantissas, as a running simulation leaves them.
double spread(base::Rand& r, double lo, double hi) { return lo + r.Float64() * (hi - lo); }

snapshot::World busyMatch(int ships) {
  base::Rand r(1000 + ships);
  const config::Ships hulls = config::BuiltinShips();
  std::vector<std::string> keys;
  for (const auto& [key, hull] : hulls.Ships) keys.push_back(key);

  snapshot::World w;
  w.Tick = 48213;
  w.AckSeq = 96410;
  w.Mode.Name = "elimination";
  w.Mode.Status = "3 pilots left";
  w.Mode.Target = 3;
  w.Mode.Prize = 500;
  for (int f = 0; f < 4; f++) w.Mode.Standings.push_back({f, 10 + 3 * f});

  for (int i = 0; i < ships; i++) {
    snapshot::Ship s;
    s.ID = uint64_t(1 + i);
    const std::string& key = keys[size_t(i) % keys.size()];
    const bool bot = i > 0 && i % 4 != 0;
    s.Pilot = bot ? "Bot " + std::to_string(i) : "pilot" + std::to_string(i);
    s.Name = s.Pilot;
    s.HullType = key;
    if (bot) s.PersonaName = sim::personaTable()[size_t(i) % 7].Name;
    s.Pos = {spread(r, 100, 6000), spread(r, 100, 4000)};
    s.Vel = {spread(r, -300, 300), spread(r, -300, 300)};
    s.Angle = spread(r, -3.14159, 3.14159);
    // The hull's tunables after its items: guns, bombs, mines and shrapnel all set.
    s.Stats = hulls.Ships.at(key).Stats();
    s.Stats.MaxEnergy *= 1.15;
    s.Stats.Recharge += 40;
    s.Stats.MultifireFireEnergy = 35;
    s.Stats.MultifireCooldown = 0.4;
    s.Stats.BombFireEnergy = 180;
    s.Stats.ShrapnelMul = 0.5;
    s.Stats.ShrapnelRate = 8;
    s.Stats.ShrapnelLevel = 1;
    s.Stats.MaxMines = 2;
    s.Stats.MineEnergy = 120;
    s.Stats.MineDelay = 0.75;
    s.Stats.Multifire = i % 2 == 0;
    s.Stats.AfterburnerSpeed = 1.35;
    s.Stats.AfterburnerThrust = 1.6;
    s.Stats.MapZoom = 1.1;
    s.Control.Thrust = i % 2 == 0;
    s.Control.Fire = i % 3 == 0;
    s.Control.Left = i % 5 == 1;
    s.Loadout.EnergyScanner = i % 3 == 1;
    s.Energy = spread(r, 50, s.Stats.MaxEnergy);
    s.Alive = i % 9 != 8;
    s.IsBot = bot;
    s.RespawnTimer = s.Alive ? 0 : spread(r, 0, 3);
    s.Score = i % 7;
    s.Bounty = 20 + 5 * (i % 11);
    s.Exp = 400 + 37 * i;
    s.GunLevel = 1 + i % 3;
    s.BombLevel = 1 + i % 2;
    s.BombProx = i % 2;
    s.Freq = i % 4;
    w.Ships.push_back(s);
    w.Mode.ShipLives[s.ID] = 1 + i % 3;
  }
  for (int i = 0; i < 256; i++) {
    snapshot::Bullet b;
    b.ID = uint64_t(1000 + i);
    b.OwnerID = uint64_t(1 + i % ships);
    b.Pos = {spread(r, 100, 6000), spread(r, 100, 4000)};
    b.Vel = {spread(r, -900, 900), spread(r, -900, 900)};
    b.Level = 1 + i % 3;
    switch (i % 4) {
      case 0: break;  // gun
      case 1: b.IsBomb = true; b.Bounces = i % 2; break;
      case 2: b.IsMine = true; b.Vel = {}; break;
      case 3: b.IsShrapnel = true; break;
    }
    w.Bullets.push_back(b);
  }
  for (int i = 0; i < 20; i++) {
    sim::Event e;
    e.Type = static_cast<sim::EventType>(i % 9);
    e.Pos = {spread(r, 100, 6000), spread(r, 100, 4000)};
    e.Vel = {spread(r, -300, 300), spread(r, -300, 300)};
    e.IsBomb = i % 3 == 0;
    e.Level = 1 + i % 3;
    e.Radius = e.IsBomb ? 90 : 0;
    if (e.Type == sim::EventKill) {
      e.Killer = w.Ships[size_t(i) % w.Ships.size()].Pilot;
      e.Victim = w.Ships[size_t(i + 1) % w.Ships.size()].Pilot;
      e.ExpGained = 45;
      e.MoneyReward = 120;
    }
    e.LowHealth = i % 5 == 0;
    w.Events.push_back(e);
  }
  w.Reindex();
  return w;
}

protocol::ServerMsg snapshotMsg(int ships) {
  protocol::ServerMsg m;
  m.Kind = protocol::ServerSnapshot;
  m.Snapshot = std::make_shared<snapshot::World>(busyMatch(ships));
  return m;
}

Bytes zlibLevel6(const Bytes& stream) {
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, uLong(stream.size())));
  zs.next_in = const_cast<Bytef*>(stream.data());
  zs.avail_in = uInt(stream.size());
  zs.next_out = out.data();
  zs.avail_out = uInt(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// The plain envelope's stream.
Bytes streamOf(const protocol::ServerMsg& m) {
  Bytes plain;
  (void)protocol::EncodeServerTo(m, false, plain);
  return Bytes(plain.begin() + 2, plain.end());
}

void sizes(benchmark::State& state, const protocol::ServerMsg& m) {
  const Bytes stream = streamOf(m);
  Bytes wire;
  (void)protocol::EncodeServerTo(m, true, wire);
  state.counters["stream_bytes"] = double(stream.size());
  state.counters["wire_bytes"] = double(wire.size());
  state.counters["zlib_l6_bytes"] = double(zlibLevel6(stream).size() + 2);
}

// What a host spends per snapshot and TCP session: the record stream, then DEFLATE.
void BM_EncodeDeflate(benchmark::State& state) {
  const protocol::ServerMsg m = snapshotMsg(int(state.range(0)));
  Bytes out;
  for (auto _ : state) {
    base::Status st = protocol::EncodeServerTo(m, true, out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.error().Text().c_str());
  }
  sizes(state, m);
}
BENCHMARK(BM_EncodeDeflate)->Arg(2)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// The record stream alone, as for the in-process pipe.
void BM_Encode(benchmark::State& state) {
  const protocol::ServerMsg m = snapshotMsg(int(state.range(0)));
  Bytes out;
  for (auto _ : state) {
    base::Status st = protocol::EncodeServerTo(m, false, out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.error().Text().c_str());
  }
  state.counters["stream_bytes"] = double(out.size() - 2);
}
BENCHMARK(BM_Encode)->Arg(2)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// What the reader holds for the message in memory, as its bound counts it (held_bytes).
void held(benchmark::State& state, const protocol::ServerMsg& m) {
  const Bytes stream = streamOf(m);
  protocol::ServerMsg back;
  auto h = recordstream::ReadHeld(stream, recordstream::TypeOf<protocol::ServerMsg>(), &back);
  state.counters["held_bytes"] = h.ok() ? double(*h) : -1;
}

// Takes the message in once per iteration, as a client does; check adds the finiteness check.
void takeIn(benchmark::State& state, const Bytes& bytes, bool check) {
  for (auto _ : state) {
    base::Result<protocol::ServerMsg> back = protocol::DecodeServer(bytes);
    if (!back.ok()) {
      state.SkipWithError(back.error().Text().c_str());
      break;
    }
    if (check) benchmark::DoNotOptimize(client::CheckFinite(*back).ok());
    benchmark::DoNotOptimize(back->Snapshot.get());
  }
}

// What a remote client spends per snapshot.
void BM_InflateDecode(benchmark::State& state) {
  const protocol::ServerMsg m = snapshotMsg(int(state.range(0)));
  Bytes wire;
  (void)protocol::EncodeServerTo(m, true, wire);
  takeIn(state, wire, false);
  state.counters["wire_bytes"] = double(wire.size());
  state.counters["stream_bytes"] = double(streamOf(m).size());
  held(state, m);
}
BENCHMARK(BM_InflateDecode)->Arg(2)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_Decode(benchmark::State& state) {
  const protocol::ServerMsg m = snapshotMsg(int(state.range(0)));
  Bytes plain;
  (void)protocol::EncodeServerTo(m, false, plain);
  takeIn(state, plain, false);
}
BENCHMARK(BM_Decode)->Arg(2)->Arg(16)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// A hostile server's flood: a snapshot of 100,000 plain projectiles (the flood tool's layout),
// inflated, decoded and checked for non-finite numbers as a remote client takes each one in.
snapshot::World flood() {
  snapshot::World w;
  w.Tick = 2;
  w.Bullets.resize(100000);
  for (size_t i = 0; i < w.Bullets.size(); i++) {
    snapshot::Bullet& b = w.Bullets[i];
    b.ID = 1000 + i;
    b.OwnerID = 2;
    b.Pos = {static_cast<double>((i * 37) % 4000) + 2, static_cast<double>((i * 91) % 4000)};
    b.Vel = {100, -50};
    b.Level = static_cast<int64_t>(1 + i % 3);
  }
  return w;
}

void BM_FloodTakeIn(benchmark::State& state) {
  const snapshot::World w = flood();
  const protocol::ServerMsg m{.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)};
  Bytes wire;
  (void)protocol::EncodeServerTo(m, true, wire);
  takeIn(state, wire, true);
  state.counters["wire_bytes"] = double(wire.size());
  held(state, m);
}
BENCHMARK(BM_FloodTakeIn)->Unit(benchmark::kMillisecond);

// The same flood read for its events alone, as a merge and the client's decoder read a snapshot
// that a newer one replaced.
void BM_FloodEventsOnly(benchmark::State& state) {
  snapshot::World w = flood();
  w.Events = {{.Type = sim::EventKill, .Killer = "Ace", .Victim = "Bot"}};
  const protocol::ServerMsg m{.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)};
  Bytes wire;
  (void)protocol::EncodeServerTo(m, true, wire);
  for (auto _ : state) {
    base::Result<std::vector<sim::Event>> events = protocol::DecodeSnapshotEvents(wire);
    if (!events.ok() || events->size() != 1) {
      state.SkipWithError(events.ok() ? "the kill was not read" : events.error().Text().c_str());
      break;
    }
    benchmark::DoNotOptimize(events->data());
  }
}
BENCHMARK(BM_FloodEventsOnly)->Unit(benchmark::kMillisecond);

// A client's inbox merging what a burst dropped into the snapshot the game takes: n dropped
// snapshots of 2,000 shots and a kill each, compressed (2.7 KB each on the wire), into one more.
void BM_MergeBurst(benchmark::State& state) {
  auto snap = [](uint64_t tick) {
    snapshot::World w;
    w.Tick = tick;
    w.Events.assign(2000, sim::Event{.Type = sim::EventFire, .Pos = {2000, 2000}, .Vel = {30, 20},
                                     .Level = static_cast<int64_t>(tick)});
    w.Events[0] = {.Type = sim::EventKill, .Killer = "K" + std::to_string(tick), .Victim = "V"};
    Bytes out;
    (void)protocol::EncodeServerTo({.Kind = protocol::ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)},
                                   true, out);
    return out;
  };
  std::vector<Bytes> dropped;
  for (int64_t i = 1; i <= state.range(0); i++) dropped.push_back(snap(static_cast<uint64_t>(i)));
  const Bytes next = snap(static_cast<uint64_t>(state.range(0)) + 1);
  for (auto _ : state) {
    Bytes merged = next;
    if (!protocol::MergeSnapshotEvents(dropped, merged)) {
      state.SkipWithError("no merge");
      break;
    }
    benchmark::DoNotOptimize(merged.data());
  }
  state.counters["dropped_bytes"] = double(dropped.size() * dropped[0].size());
}
BENCHMARK(BM_MergeBurst)->Arg(12)->Arg(95)->Unit(benchmark::kMillisecond);

// A hostile host's small frames refused as a client takes them in: 64 KB of deflated zeros (64 MiB
// once inflated), and a status text that would inflate to 64 MiB.
void refuse(benchmark::State& state, const Bytes& wire) {
  for (auto _ : state) {
    base::Result<protocol::ServerMsg> back = protocol::DecodeServer(wire);
    if (back.ok()) {
      state.SkipWithError("decoded");
      break;
    }
  }
  state.counters["wire_bytes"] = double(wire.size());
}
void BM_RefuseDeflatedZeros(benchmark::State& state) {
  refuse(state, protocol::bombtest::DeflatedZeros(64 << 20));
}
BENCHMARK(BM_RefuseDeflatedZeros)->Unit(benchmark::kMicrosecond);
void BM_RefuseTextBomb(benchmark::State& state) {
  refuse(state, protocol::bombtest::Deflated(protocol::bombtest::ServerBomb(
                    protocol::ServerSnapshot, {"Snapshot", "Mode", "Status"}, (64 << 20) - 64)));
}
BENCHMARK(BM_RefuseTextBomb)->Unit(benchmark::kMicrosecond);

// The two inflaters side by side on the same payload (the envelope uses the faster one).
void BM_InflateZlib(benchmark::State& state) {
  const Bytes stream = streamOf(snapshotMsg(int(state.range(0))));
  const Bytes packed = zlibLevel6(stream);
  Bytes out(stream.size());
  z_stream zs{};
  inflateInit2(&zs, -15);
  for (auto _ : state) {
    inflateReset(&zs);
    zs.next_in = const_cast<Bytef*>(packed.data());
    zs.avail_in = uInt(packed.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    if (inflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib inflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  inflateEnd(&zs);
}
BENCHMARK(BM_InflateZlib)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

void BM_InflateLibdeflate(benchmark::State& state) {
  const Bytes stream = streamOf(snapshotMsg(int(state.range(0))));
  const Bytes packed = zlibLevel6(stream);
  Bytes out(stream.size());
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  for (auto _ : state) {
    size_t got = 0;
    if (libdeflate_deflate_decompress(d, packed.data(), packed.size(), out.data(), out.size(), &got) !=
        LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate inflate failed");
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
}
BENCHMARK(BM_InflateLibdeflate)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// zlib's level 6, the former compressor, for the record: one stream reset per message.
void BM_DeflateZlib6(benchmark::State& state) {
  const Bytes stream = streamOf(snapshotMsg(int(state.range(0))));
  z_stream zs{};
  deflateInit2(&zs, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
  Bytes out(deflateBound(&zs, uLong(stream.size())));
  for (auto _ : state) {
    deflateReset(&zs);
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    if (deflate(&zs, Z_FINISH) != Z_STREAM_END) state.SkipWithError("zlib deflate failed");
    benchmark::DoNotOptimize(out.data());
  }
  deflateEnd(&zs);
}
BENCHMARK(BM_DeflateZlib6)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

// libdeflate's level 6 alone, the envelope's compressor.
void BM_DeflateLibdeflate6(benchmark::State& state) {
  const Bytes stream = streamOf(snapshotMsg(int(state.range(0))));
  libdeflate_compressor* c = libdeflate_alloc_compressor(6);
  Bytes out(libdeflate_deflate_compress_bound(c, stream.size()));
  for (auto _ : state) {
    if (libdeflate_deflate_compress(c, stream.data(), stream.size(), out.data(), out.size()) == 0)
      state.SkipWithError("libdeflate compress failed");
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_compressor(c);
}
BENCHMARK(BM_DeflateLibdeflate6)->Arg(32)->Arg(64)->Unit(benchmark::kMicrosecond);

}  // namespace
