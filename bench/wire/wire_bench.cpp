// One snapshot-sized message through the envelope: a record holding 64 ship records of 25 fields,
// encoded and compressed, then decompressed and decoded. Reports the stream and wire bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "protocol/envelope.h"
#include "recordstream/writer.h"

namespace {

struct Ship {
  uint64_t ID = 0;
  std::string Name, Hull;
  int64_t Freq = 0;
  double X = 0, Y = 0, VX = 0, VY = 0, Angle = 0;
  double Energy = 0, MaxEnergy = 0, Radius = 0;
  bool Alive = false, Thrusting = false, Afterburner = false, Safe = false, Bot = false;
  int64_t Kills = 0, Deaths = 0, Bounty = 0, Streak = 0;
  double RespawnIn = 0, FireCooldown = 0, BombCooldown = 0;
  uint32_t LastInput = 0;
};
VEXAL_WIRE_RECORD(Ship, "snapshot.Ship", {"ID", &Ship::ID}, {"Name", &Ship::Name},
                  {"Hull", &Ship::Hull}, {"Freq", &Ship::Freq}, {"X", &Ship::X}, {"Y", &Ship::Y},
                  {"VX", &Ship::VX}, {"VY", &Ship::VY}, {"Angle", &Ship::Angle},
                  {"Energy", &Ship::Energy}, {"MaxEnergy", &Ship::MaxEnergy},
                  {"Radius", &Ship::Radius}, {"Alive", &Ship::Alive},
                  {"Thrusting", &Ship::Thrusting}, {"Afterburner", &Ship::Afterburner},
                  {"Safe", &Ship::Safe}, {"Bot", &Ship::Bot}, {"Kills", &Ship::Kills},
                  {"Deaths", &Ship::Deaths}, {"Bounty", &Ship::Bounty}, {"Streak", &Ship::Streak},
                  {"RespawnIn", &Ship::RespawnIn}, {"FireCooldown", &Ship::FireCooldown},
                  {"BombCooldown", &Ship::BombCooldown}, {"LastInput", &Ship::LastInput})

struct Snapshot {
  uint64_t Seq = 0;
  uint32_t Ack = 0;
  std::vector<Ship> Ships;
};
VEXAL_WIRE_RECORD(Snapshot, "snapshot.World", {"Seq", &Snapshot::Seq}, {"Ack", &Snapshot::Ack},
                  {"Ships", &Snapshot::Ships})

Snapshot MakeSnapshot() {
  Snapshot s;
  s.Seq = 123456;
  s.Ack = 9876;
  for (int i = 0; i < 64; i++) {
    Ship sh;
    sh.ID = 1000 + i;
    sh.Name = "Pilot" + std::to_string(i);
    sh.Hull = i % 2 ? "warbird" : "javelin";
    sh.Freq = i % 4;
    sh.X = 1234.5678 + i * 97.31;
    sh.Y = 877.125 - i * 13.77;
    sh.VX = 120.0 / (i + 3);
    sh.VY = -33.3 * (i % 5);
    sh.Angle = 0.1 * i;
    sh.Energy = 1500 - i * 7.5;
    sh.MaxEnergy = 1500;
    sh.Radius = 14;
    sh.Alive = i % 7 != 0;
    sh.Thrusting = i % 3 == 0;
    sh.Bot = i > 8;
    sh.Kills = i;
    sh.Deaths = i / 2;
    sh.Bounty = 10 + i;
    sh.FireCooldown = i % 2 ? 0.05 : 0;
    sh.LastInput = 5000 + i;
    s.Ships.push_back(sh);
  }
  return s;
}

void BM_EncodeCompress(benchmark::State& state) {
  Snapshot s = MakeSnapshot();
  std::vector<uint8_t> out;
  std::vector<uint8_t> stream;
  (void)recordstream::Write(s, stream);
  for (auto _ : state) {
    base::Status st = protocol::encodeTo(recordstream::TypeOf<Snapshot>(), &s, true, out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.error().Text().c_str());
  }
  state.counters["stream_bytes"] = static_cast<double>(stream.size());
  state.counters["wire_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeCompress)->Unit(benchmark::kMicrosecond);

void BM_EncodeOnly(benchmark::State& state) {
  Snapshot s = MakeSnapshot();
  std::vector<uint8_t> out;
  for (auto _ : state) {
    base::Status st = protocol::encodeTo(recordstream::TypeOf<Snapshot>(), &s, false, out);
    benchmark::DoNotOptimize(out.data());
    if (!st.ok()) state.SkipWithError(st.error().Text().c_str());
  }
  state.counters["wire_bytes"] = static_cast<double>(out.size());
}
BENCHMARK(BM_EncodeOnly)->Unit(benchmark::kMicrosecond);

void Decode(benchmark::State& state, bool compressed) {
  Snapshot s = MakeSnapshot();
  auto bytes = protocol::encode(s, compressed);
  for (auto _ : state) {
    Snapshot back;
    base::Status st = protocol::decode(*bytes, back);
    benchmark::DoNotOptimize(back.Ships.data());
    if (!st.ok()) state.SkipWithError(st.error().Text().c_str());
  }
  state.counters["wire_bytes"] = static_cast<double>(bytes->size());
}

void BM_DecompressDecode(benchmark::State& state) { Decode(state, true); }
BENCHMARK(BM_DecompressDecode)->Unit(benchmark::kMicrosecond);

void BM_DecodeOnly(benchmark::State& state) { Decode(state, false); }
BENCHMARK(BM_DecodeOnly)->Unit(benchmark::kMicrosecond);

}  // namespace
