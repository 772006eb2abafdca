// A remote client under a flood: a server on loopback answers the join and then sends a
// snapshot of 100,000 projectiles 60 times a second to a client in a process of its own, run as
// a remote join is: the play screen in the platform's frame loop under the current display. Three
// cases: "spread", the projectiles over the whole 4,000 px arena (a few thousand in view),
// "view", all of them within the 1,280 x 720 view around the own ship, and "near", all within
// 250 px of it. For each it reports, each second, the client's updates and frames and its
// resident memory, and at the end the slowest second after the first three and the peak. Run it
// under xvfb-run; arguments: [seconds, default 20] [projectiles, default 100000] [case: spread,
// view, near or all, default all].
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/remote_flood.h"

namespace {

using remoteflood::Bytes;

enum class spread { arena, view, near };

// One case: the flooding server here, the client in a child process.
int runCase(const char* name, spread where, int seconds, int projectiles) {
  snapshot::World w;
  w.Ships = {remoteflood::ship(remoteflood::kOwnShip, remoteflood::kOwnX), remoteflood::ship(2, 2100)};
  for (int i = 0; i < projectiles; i++) {
    snapshot::Bullet b;
    b.ID = 1000 + static_cast<uint64_t>(i);
    b.OwnerID = 2;
    if (where == spread::view) {  // the view is 1,280 x 720 around the own ship at (2000, 2000)
      b.Pos = {1370 + static_cast<double>((i * 37) % 1260), 1650 + static_cast<double>((i * 91) % 700)};
    } else if (where == spread::near) {  // a disc of 248 px (the motion adds 2) round the ship
      const double r = 248 * std::sqrt(static_cast<double>((i * 7919) % 10007) / 10007);
      const double a = 0.001 * static_cast<double>((i * 104729) % 6283);
      b.Pos = {2000 + r * std::cos(a), 2000 + r * std::sin(a)};
    } else {
      b.Pos = {static_cast<double>((i * 37) % 4000), static_cast<double>((i * 91) % 4000)};
    }
    b.Vel = {100, -50};
    b.Level = 1 + i % 3;
    w.Bullets.push_back(b);
  }
  // Built before the fork, so the child starts from what the parent has made.
  std::vector<Bytes> snaps;
  for (int k = 0; k < 2; k++) {  // two alternating snapshots so that the projectiles move
    w.Tick = static_cast<uint64_t>(k + 1);
    for (snapshot::Bullet& b : w.Bullets) b.Pos.X += 2;
    snaps.push_back(remoteflood::encodeSnapshot(w));
  }
  w = {};
  std::printf("case %s: snapshot of %d projectiles, %zu bytes on the wire\n", name, projectiles, snaps[0].size());
  std::fflush(stdout);
  remoteflood::Probe probe;
  return remoteflood::serve(remoteflood::joinAck(), snaps, seconds, probe);
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  const int projectiles = argc > 2 ? std::atoi(argv[2]) : 100000;
  const std::string which = argc > 3 ? argv[3] : "all";
  int rc = 0;
  if (which == "spread" || which == "all") rc |= runCase("spread", spread::arena, seconds, projectiles);
  if (which == "view" || which == "all") rc |= runCase("view", spread::view, seconds, projectiles);
  if (which == "near" || which == "all") rc |= runCase("near", spread::near, seconds, projectiles);
  return rc;
}
