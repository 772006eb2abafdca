// The in-process pipe: two linked ends, no threads. Each end's queue is guarded by its own mutex
// and no two of them are ever held together. Optional delay and jitter let tests play a network.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#include "base/rng.h"
#include "transport/conn.h"

namespace transport {

struct PipeOptions {
  int limit = 256;  // messages waiting at an end, delayed ones included; 0 or less means 256
  std::chrono::nanoseconds delay{0};
  std::chrono::nanoseconds jitter{0};  // each message is moved by up to this much either way
  // Time since a fixed start; the time since NewPipeWith when unset and a delay is asked for.
  std::function<std::chrono::nanoseconds()> clock{};
  // Draws the jitter; shared by both ends (which take turns through a mutex). Must outlive them.
  base::Rand* rng = nullptr;
};

using ConnPair = std::pair<std::unique_ptr<Conn>, std::unique_ptr<Conn>>;

ConnPair NewPipeWith(PipeOptions options);
// Limit 256, no delay.
ConnPair NewPipe();

}  // namespace transport
