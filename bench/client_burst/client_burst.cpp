// A remote client behind a bursty server: a server on loopback answers the join and then writes
// 200 small snapshots (2,000 events each) in one write every 2 s, as a server that stalls and then
// sends its backlog at once does. The client's game falls behind by far more than its inbox keeps,
// so the snapshots it drops unread have their events carried into the ones it applies. Each second
// it reports the client's updates and frames and its longest update; at the end the slowest second
// after the first three, the median and the longest update. Run it under xvfb-run, the client on
// two cores and the server on others:
//
//     taskset -c 0,1 ./client_burst_bench [seconds, 20] [server's cores, e.g. 2-7] [events, 2000]
//         [snapshots a burst, 200] [ms between bursts, 2000]
#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/cores.h"
#include "common/remote_flood.h"

namespace {

// A snapshot's events: shots around the own ship, each told apart by its level, so that they
// compress to a few bytes each, as the many small events of a busy fight do.
std::vector<sim::Event> shots(uint64_t tick, int count) {
  std::vector<sim::Event> out(static_cast<size_t>(count));
  for (int i = 0; i < count; i++) {
    sim::Event& e = out[static_cast<size_t>(i)];
    e.Type = sim::EventFire;
    e.Pos = {remoteflood::kOwnX + static_cast<double>(i % 100) * 10, remoteflood::kOwnY};
    e.Vel = {static_cast<double>(i % 7) * 30, static_cast<double>(i % 2) * 20};
    e.Level = static_cast<int64_t>(tick);
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const std::string serverCores = argc > 2 ? argv[2] : "";
  const int events = argc > 3 ? std::atoi(argv[3]) : 2000;
  const size_t perBurst = argc > 4 ? static_cast<size_t>(std::atoi(argv[4])) : 200;
  const int everyMs = argc > 5 ? std::atoi(argv[5]) : 2000;
  // Snapshots numbered on through the whole run, as a real server's are.
  const size_t bursts = static_cast<size_t>(seconds * 1000 / std::max(everyMs, 1) + 2);
  std::vector<remoteflood::Bytes> snaps;
  for (uint64_t tick = 1; tick <= bursts * perBurst; tick++) {
    snapshot::World w;
    w.Tick = tick;
    w.Ships = {remoteflood::ship(remoteflood::kOwnShip, remoteflood::kOwnX),
               remoteflood::ship(2, remoteflood::kOwnX + 150)};
    w.Ships[1].Pilot = "Raider";
    w.Events = shots(tick, events);
    snaps.push_back(remoteflood::encodeSnapshot(w));
  }
  std::printf("case burst: %zu snapshots of %d events (%zu bytes on the wire each), one write every %d ms\n",
              perBurst, events, snaps[0].size(), everyMs);
  std::fflush(stdout);
  remoteflood::Pace pace{.perWrite = perBurst, .every = std::chrono::milliseconds(everyMs)};
  cpu_set_t cores;
  if (benchcommon::ParseCores(serverCores, cores)) {
    pace.serverSide = [cores] { (void)sched_setaffinity(0, sizeof cores, &cores); };
  }
  remoteflood::Probe probe;
  return remoteflood::serve(remoteflood::joinAck(), snaps, seconds, probe, pace);
}
