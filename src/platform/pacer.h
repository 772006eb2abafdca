// The frame loop's fixed-rate clock: how many updates each frame runs for the time that passed.
#pragma once

namespace platform {

// Every update that fell due since the last frame runs, however long that frame took to draw,
// so a slow frame never slows the game's own simulation and input; only past kMaxBacklog (a
// stall: the window dragged, the machine suspended) is the rest given up.
struct UpdatePacer {
  static constexpr double kMaxBacklog = 1.0;  // seconds of updates kept after a stall
  double dt = 1.0 / 120;
  double backlog = 1.0 / 120;  // the first frame follows one update

  // Adds the seconds since the last frame; the number of updates due now, which are counted
  // off the backlog.
  int Due(double elapsed);
  // Gives up what is still due: the updates themselves cannot keep up with the clock.
  void Drop() { backlog = 0; }
};

}  // namespace platform
