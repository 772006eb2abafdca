// A hostile server's small message that would decode to gigabytes: one frame of some 60 KB holding
// a compressed snapshot of 60,000,000 empty events (one byte each in the stream, 60 MB inflated,
// inside the 64 MiB inflate limit; 10 GB of events had the reader sized the list from its count).
// Modes, run from the top of the tree:
//   bombs [RUNS]        decodes every kind of small bomb frame (and the largest real messages)
//                       RUNS times each (default 20): the time each costs and its outcome
//   sizes               what the reader holds for the legitimate streams of the tree (the join
//                       answer of every map under data/maps and assets/maps, those VXMAP files,
//                       the protocol's saved messages, the fuzz seeds, an hour's recording) against
//                       the bound
//   decode [RUNS]       decodes the frame here RUNS times (default 10): the time and the refusal
//   client [SECONDS]    a real client (forked, under the current display; run it under xvfb-run)
//                       against a server that sends 4 s of plain snapshots, the frame, 2 s more and
//                       then closes: the client's seconds (the longest update of the frame's second
//                       is the refusal), its peak memory and the reason it prints
//   frame FILE          writes the frame, length prefix included
// A last argument sets the events in the frame (default 60,000,000).
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include "common/remote_flood.h"
#include "maps/vxmap.h"
#include "protocol/bomb_testing.h"
#include "protocol/envelope.h"
#include "protocol/flate.h"
#include "protocol/messages_wire.h"
#include "recordstream/primitives.h"
#include "recordstream/reader.h"
#include "recordstream/test_records.h"
#include "recordstream/writer.h"
#include "replay/recorder.h"
#include "server/arena.h"
#include "transport/pipe.h"

namespace {

using Bytes = std::vector<uint8_t>;
using remoteflood::Clock;

// The frame: a 4-byte length, then the envelope with the stream deflated.
Bytes framed(const Bytes& env) {
  Bytes frame(4);
  for (int i = 0; i < 4; i++) frame[size_t(i)] = uint8_t(env.size() >> (24 - 8 * i));
  frame.insert(frame.end(), env.begin(), env.end());
  return frame;
}

// A compressed snapshot message whose world holds only events, each an empty record.
Bytes bombFrame(uint64_t events) {
  return framed(protocol::bombtest::Deflated(
      protocol::bombtest::ServerBomb(protocol::ServerSnapshot, {"Snapshot", "Events"}, events)));
}

long peakKiB() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// This process's resident memory now and at its peak since the last resetPeak.
long statusKiB(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + std::strlen(key), nullptr, 10);
  }
  return 0;
}
void resetPeak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

int decodeRuns(uint64_t events, int runs) {
  const Bytes frame = bombFrame(events);
  const std::span<const uint8_t> env = std::span(frame).subspan(4);
  std::printf("frame of %zu bytes, %llu empty events\n", frame.size(), (unsigned long long)events);
  const long before = statusKiB("VmRSS:");
  resetPeak();
  std::vector<double> took;
  std::string why;
  for (int i = 0; i < runs; i++) {
    const auto t = Clock::now();
    auto m = protocol::DecodeServer(env);
    took.push_back(ms(Clock::now() - t));
    why = m.ok() ? "decoded (" + std::to_string(m->Snapshot ? m->Snapshot->Events.size() : 0) + " events)"
                 : m.error().Text();
  }
  std::sort(took.begin(), took.end());
  std::printf("  %s\n  decode: min %.1f ms, median %.1f ms, max %.1f ms over %d runs\n", why.c_str(),
              took.front(), took[took.size() / 2], took.back(), runs);
  std::printf("  resident %ld MiB before, at most %ld MiB while decoding\n", before / 1024,
              statusKiB("VmHWM:") / 1024);
  return 0;
}

int writeFrame(const std::string& path, uint64_t events) {
  const Bytes frame = bombFrame(events);
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(frame.data()),
                                             std::streamsize(frame.size()));
  std::printf("%s: %zu bytes\n", path.c_str(), frame.size());
  return 0;
}

int againstClient(uint64_t events, int seconds) {
  std::vector<Bytes> snaps;
  for (uint64_t k = 1; k <= 240; k++) {
    snapshot::World w;
    w.Tick = k;
    w.Ships = {remoteflood::ship(remoteflood::kOwnShip, remoteflood::kOwnX)};
    snaps.push_back(remoteflood::encodeSnapshot(w));
  }
  snaps.push_back(bombFrame(events));
  std::printf("frame of %zu bytes after 4 s of snapshots, then 2 s more and the server closes\n",
              snaps.back().size());
  const size_t before = snaps.size();
  for (size_t k = 0; k < 120; k++) snaps.push_back(snaps[k]);
  remoteflood::Probe probe;
  probe.end = [] { std::printf("  client peak resident %ld MiB\n", peakKiB() / 1024); };
  std::fflush(stdout);
  return remoteflood::serve(remoteflood::joinAck(), snaps, seconds, probe, {.closeAfter = before + 120});
}

// What the reader holds for one stream, or its error.
// Server messages read under their own limits, as a client reads them.
template <class T>
std::string held(recordstream::ByteSource& src) {
  T rec{};
  recordstream::Limits limits;
  if constexpr (std::is_same_v<T, protocol::ServerMsg>) limits = protocol::kServerLimits;
  auto h = recordstream::ReadHeld(src, recordstream::TypeOf<T>(), &rec, limits);
  if (!h.ok()) return h.error().Text();
  return std::to_string(*h) + " bytes";
}

template <class T>
std::string heldIn(std::span<const uint8_t> data) {
  struct memory : recordstream::ByteSource {
    std::span<const uint8_t> data;
    size_t pos = 0;
    base::Result<std::span<const uint8_t>> Take(size_t n) override {
      auto out = data.subspan(pos, std::min(n, data.size() - pos));
      pos += out.size();
      return out;
    }
    void Unread(size_t n) override { pos -= n; }
  } src;
  src.data = data;
  return held<T>(src);
}

// An envelope: plain or deflated.
template <class T>
std::string heldInEnvelope(std::span<const uint8_t> env) {
  if (env.size() < 2) return "short";
  if (env[1] == 0) return heldIn<T>(env.subspan(2));
  protocol::InflateSource src(env.subspan(2), protocol::kMaxDecoded + 1);
  return held<T>(src);
}

Bytes readFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

std::string joinAnswer(const std::string& mapPath) {
  server::Config cfg;
  cfg.MapPath = mapPath;
  cfg.PlayerShip = "warbird";
  cfg.BotShips = {"javelin", "spider", "shark"};
  cfg.ExtraBots = 12;
  auto arena = server::NewArena(cfg);
  if (!arena.ok()) return arena.error().Text();
  auto [cl, sv] = transport::NewPipe();
  (*arena)->Attach(std::move(sv));
  protocol::ClientMsg join{.Kind = protocol::ClientJoin,
                           .Join = std::make_shared<protocol::JoinReq>(protocol::JoinReq{"You", ""})};
  auto bytes = protocol::EncodeClient(join);
  if (bytes.ok()) (void)cl->SendReliable(*bytes);
  (*arena)->Tick(0);
  while (auto msg = cl->TryRecv()) {
    auto m = protocol::DecodeServer(*msg);
    if (m.ok() && m->Kind == protocol::ServerJoinAck) return heldInEnvelope<protocol::ServerMsg>(*msg);
  }
  return "no join answer";
}

int sizes() {
  namespace fs = std::filesystem;
  std::printf("bound: %llu bytes\n", (unsigned long long)recordstream::kMaxHeld);
  for (const char* dir : {"data/maps", "assets/maps"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      std::printf("join answer, %s: %s\n", e.path().c_str(), joinAnswer(e.path()).c_str());
      if (e.path().extension() == ".vxmap") {
        std::printf("map file, %s: %s\n", e.path().c_str(), heldIn<maps::vxmapFile>(readFile(e.path())).c_str());
      }
    }
  }
  for (const char* dir : {"src/protocol/testdata", "fuzz/corpus/messages", "fuzz/corpus/envelope"}) {
    for (const auto& e : fs::directory_iterator(dir)) {
      const Bytes b = readFile(e.path());
      const bool fromClient = e.path().filename().string().rfind("client", 0) == 0;
      std::printf("saved message, %s: %s\n", e.path().c_str(),
                  (fromClient ? heldInEnvelope<protocol::ClientMsg>(b) : heldInEnvelope<protocol::ServerMsg>(b)).c_str());
    }
  }
  for (const auto& e : fs::directory_iterator("fuzz/corpus/maps")) {
    std::printf("map seed, %s: %s\n", e.path().c_str(), heldIn<maps::vxmapFile>(readFile(e.path())).c_str());
  }
  for (const auto& e : fs::directory_iterator("fuzz/corpus/recordstream")) {
    const Bytes b = readFile(e.path());
    std::printf("stream seed, %s: %s / %s / %s\n", e.path().c_str(), heldIn<rstest::Tree>(b).c_str(),
                heldIn<rstest::ClientMsg>(b).c_str(), heldIn<rstest::MapFile>(b).c_str());
  }
  replay::Recording r;
  for (int i = 0; i < 3600 * 120; i++) r.Inputs.push_back({.Thrust = i % 3 == 0, .Fire = i % 7 == 0});
  auto rec = replay::Encode(r);
  if (rec.ok()) std::printf("recording of an hour: %s\n", heldIn<replay::Recording>(*rec).c_str());
  return 0;
}


// Every kind of bomb a hostile host can send in a small frame, and the largest real messages:
// what decoding each costs here (as the client's game thread would pay it) and its outcome.
int bombs(int runs) {
  namespace bt = protocol::bombtest;
  using protocol::ServerChat, protocol::ServerJoinAck, protocol::ServerSnapshot, protocol::ServerState;
  Bytes garbage = {protocol::kVersion, 1};
  Bytes noise;
  for (uint32_t i = 0, x = 12345; i < 64'000; i++) {
    x = x * 1103515245 + 12345;
    garbage.push_back(uint8_t(x >> 16));
    noise.push_back(uint8_t(x >> 8));
  }
  garbage[2] = 0xFF;  // a final block of the reserved type
  Bytes deflatedNoise = {protocol::kVersion, 1};
  (void)protocol::Deflate(noise, deflatedNoise);
  Bytes flood;
  {
    snapshot::World w;
    w.Tick = 2;
    w.Bullets.resize(100000);
    for (size_t i = 0; i < w.Bullets.size(); i++) {
      w.Bullets[i].ID = 1000 + i;
      w.Bullets[i].Pos = {double((i * 37) % 4000) + 2, double((i * 91) % 4000)};
      w.Bullets[i].Vel = {100, -50};
    }
    (void)protocol::EncodeServerTo({.Kind = ServerSnapshot, .Snapshot = std::make_shared<snapshot::World>(w)}, true, flood);
  }
  const std::vector<std::string_view> events = {"Snapshot", "Events"};
  const std::vector<std::string_view> status = {"Snapshot", "Mode", "Status"};
  const struct {
    const char* what;
    Bytes wire;
  } cases[] = {
      {"events 16,384 (the bound)", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 16'384))},
      {"events 16,385", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 16'385))},
      {"events 20,000", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 20'000))},
      {"events 100,000", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 100'000))},
      {"events 395,000", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 395'000))},
      {"events 60,000,000", bt::Deflated(bt::ServerBomb(ServerSnapshot, events, 60'000'000))},
      {"status text inflating to 8 MiB", bt::Deflated(bt::ServerBomb(ServerSnapshot, status, 8 << 20))},
      {"status text inflating to 32 MiB", bt::Deflated(bt::ServerBomb(ServerSnapshot, status, 32 << 20))},
      {"status text inflating to 64 MiB", bt::Deflated(bt::ServerBomb(ServerSnapshot, status, (64 << 20) - 64))},
      {"chat text inflating to 64 MiB", bt::Deflated(bt::ServerBomb(ServerChat, {"Chat", "Text"}, (64 << 20) - 64))},
      {"64 KB frame of deflated zeros", bt::DeflatedZeros(64 << 20)},
      {"64 KB of garbage", garbage},
      {"64 KB of deflated garbage", deflatedNoise},
      {"map grid of 60,000,000 cells", bt::Deflated(bt::ServerBomb(ServerJoinAck, {"JoinAck", "Map", "TileGrid"}, 60'000'000))},
      {"map grid of 9,000,000 cells", bt::Deflated(bt::ServerBomb(ServerJoinAck, {"JoinAck", "Map", "TileGrid"}, 9'000'000))},
      {"pilot log of 4,097 entries", bt::Deflated(bt::ServerBomb(ServerState, {"State", "PilotLog"}, 4097))},
      {"pilot ships 1,000,000", bt::Deflated(bt::ServerBomb(ServerJoinAck, {"JoinAck", "State", "Ships"}, 1'000'000))},
      {"empty projectiles 262,144 (the bound)", bt::Deflated(bt::ServerBomb(ServerSnapshot, {"Snapshot", "Bullets"}, 262'144))},
      {"snapshot of 100,000 projectiles", flood},
  };
  std::printf("%-40s %9s %9s %9s %9s  %s\n", "case", "frame", "min ms", "median", "max", "outcome");
  for (const auto& c : cases) {
    std::vector<double> took;
    std::string why;
    for (int i = 0; i < runs; i++) {
      const auto t = Clock::now();
      auto m = protocol::DecodeServer(c.wire);
      took.push_back(ms(Clock::now() - t));
      why = m.ok() ? "decoded" : m.error().Text();
    }
    std::sort(took.begin(), took.end());
    std::printf("%-40s %9zu %9.3f %9.3f %9.3f  %s\n", c.what, c.wire.size() + 4, took.front(),
                took[took.size() / 2], took.back(), why.c_str());
  }
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto num = [&](int i, uint64_t fallback) {
    return argc > i ? std::strtoull(argv[i], nullptr, 10) : fallback;
  };
  constexpr uint64_t kEvents = 60'000'000;
  if (mode == "sizes") return sizes();
  if (mode == "bombs") return bombs(int(num(2, 20)));
  if (mode == "decode") return decodeRuns(num(3, kEvents), int(num(2, 10)));
  if (mode == "client") return againstClient(num(3, kEvents), int(num(2, 12)));
  if (mode == "frame" && argc > 2) return writeFrame(argv[2], num(3, kEvents));
  std::fprintf(stderr, "usage: reader_bomb sizes | bombs [RUNS] | decode [RUNS] | client [SECONDS] | frame FILE [EVENTS]\n");
  return 2;
}
