// A remote client under a flood of events: a server on loopback answers the join and then sends,
// 60 times a second, a snapshot carrying 400 events that make sounds and effects (ship and bomb
// explosions, bomb blasts, hits, kills, shots, warp-ins) within a few hundred pixels of the own ship.
// Each second it reports the client's updates and frames, the frames its audio mixer mixed and the
// most voices it mixed at once; at the end the slowest second after the first three and the peak.
// Run it under xvfb-run. With SDL_AUDIODRIVER naming no driver (say "none") the output is the
// mixer's own silent clock, which mixes what the wall clock says is due, so its rate shows whether
// mixing keeps real time; SDL's dummy driver paces itself (measured: some 46,000 frames a second
// on an idle machine, below 44,100 on a busy one even with nothing playing). Arguments: [seconds, default 20] [events a
// snapshot, default 400].
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "common/event_flood.h"
#include "common/remote_flood.h"
#include "platform/audio_context.h"
#include "platform/game.h"

namespace {

using remoteflood::kOwnX;
using remoteflood::kOwnY;

// The k-th of the round's snapshots: the own ship, a raider and the events around them.
snapshot::World flooded(uint64_t tick, int events) {
  snapshot::World w;
  w.Tick = tick;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, kOwnX), remoteflood::ship(2, kOwnX + 150)};
  w.Ships[1].Pilot = "Raider";
  w.Events = benchflood::FloodEvents({kOwnX, kOwnY}, events, static_cast<int>(tick));
  return w;
}

// The mixer's figures, read in the client's process after every update and each second.
struct mixerWatch {
  std::shared_ptr<platform::AudioContext> ctx;  // opened in the client by the sound bank's first use
  int64_t lastFrames = 0;
  remoteflood::Clock::time_point lastAt = remoteflood::Clock::now();
  size_t peakSecond = 0, peak = 0;
  std::vector<int64_t> mixed;  // frames mixed a second of real time, in each second
  std::pair<int64_t, remoteflood::Clock::time_point> from;  // at the end of the third second

  void look() {
    if (!ctx) ctx = platform::AudioContext::Current();
    peakSecond = std::max(peakSecond, ctx->Voices());
  }
  std::string second() {
    // Read when the frame loop comes round to it, a little after the second's end: the rate
    // over the time that really passed.
    const int64_t f = ctx ? ctx->FramesMixed() : 0;
    const auto at = remoteflood::Clock::now();
    const double s = std::chrono::duration<double>(at - lastAt).count();
    mixed.push_back(s > 0 ? static_cast<int64_t>(static_cast<double>(f - lastFrames) / s) : 0);
    lastFrames = f;
    lastAt = at;
    if (mixed.size() == 3) from = {f, at};
    char line[128];
    std::snprintf(line, sizeof line, ", mixing %6lld frames/s, at most %3zu voices, %4d draws a frame",
                  static_cast<long long>(mixed.back()), peakSecond, platform::LastFrameStats().DrawCalls);
    peak = std::max(peak, peakSecond);
    peakSecond = 0;
    return line;
  }
  void end() const {
    int64_t low = 0;
    for (size_t k = 3; k < mixed.size(); k++) {
      if (k == 3 || mixed[k] < low) low = mixed[k];
    }
    const double span = std::chrono::duration<double>(lastAt - from.second).count();
    const double all = span > 0 ? static_cast<double>(lastFrames - from.first) / span : 0;
    std::printf("  frames mixed a second after the first three: %.0f on the whole, %lld in the slowest (real time: 44100)\n",
                all, static_cast<long long>(low));
    std::printf("  most voices mixed at once: %zu (cap %zu), audio driver \"%s\"\n", peak, platform::kMaxVoices,
                ctx ? ctx->Driver().c_str() : "");
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int events = argc > 2 ? std::atoi(argv[2]) : 400;
  std::vector<remoteflood::Bytes> snaps;
  for (uint64_t k = 1; k <= 4; k++) snaps.push_back(remoteflood::encodeSnapshot(flooded(k, events)));
  std::printf("case events: %d sounding events a snapshot, %zu bytes on the wire\n", events, snaps[0].size());
  std::fflush(stdout);
  mixerWatch watch;
  remoteflood::Probe probe;
  probe.afterUpdate = [&] { watch.look(); };
  probe.second = [&] { return watch.second(); };
  probe.end = [&] { watch.end(); };
  return remoteflood::serve(remoteflood::joinAck(), snaps, seconds, probe);
}
