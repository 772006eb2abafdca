// A channel of one slot: one task sends exactly one value, another takes it without waiting.
// The send never blocks, so a task whose result nobody reads any more still ends.
#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace base {

template <class T>
class OneSlot {
 public:
  // Fills the slot; false (and the value dropped) when it is already full.
  bool Send(T v) {
    std::lock_guard<std::mutex> lock(mu_);
    if (v_) return false;
    v_.emplace(std::move(v));
    return true;
  }

  // Takes the value when one has arrived; never waits.
  std::optional<T> TryTake() {
    std::lock_guard<std::mutex> lock(mu_);
    std::optional<T> out = std::move(v_);
    v_.reset();
    return out;
  }

 private:
  std::mutex mu_;
  std::optional<T> v_;
};

}  // namespace base
