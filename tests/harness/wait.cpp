// SPDX-License-Identifier: MIT
#include "wait.h"

#include <poll.h>

#include <algorithm>

namespace harness {

Millis left_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<Millis>(deadline - Clock::now());
  // duration_cast truncates toward zero; a deadline already passed gives 0, never a negative wait.
  return left.count() < 0 ? Millis{0} : left;
}

bool wait_until(const std::function<bool()>& ready, Millis timeout, Millis slice,
                const std::function<bool(Millis)>& step) {
  const auto deadline = Clock::now() + timeout;
  for (;;) {
    // ready() comes before the deadline check, so a timeout of 0 still reports a condition that
    // already holds.
    if (ready()) return true;
    if (Clock::now() >= deadline) return false;
    const Millis now_slice = std::min(slice, left_until(deadline));
    if (!step) {
      // poll() with no descriptors simply sleeps for the slice.
      poll(nullptr, 0, static_cast<int>(now_slice.count()));
    } else if (!step(now_slice)) {
      return ready();
    }
  }
}

}  // namespace harness
