// SPDX-License-Identifier: MIT
// wait.h: the one way the kit waits. Nothing sleeps blindly: a wait checks
// its condition, does a slice of work (reads a child's output, or sleeps)
// and checks again, until the condition holds or its time is up.
#pragma once

#include <chrono>
#include <functional>

namespace harness {

using Millis = std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Long enough for a sanitizer build on a loaded machine; waits end as soon as
// their condition holds, so passing tests never wait this long.
inline constexpr Millis kWait{4000};
// tmux starts a server and a shell before the program; a sanitizer build on a
// loaded machine needs the room.
inline constexpr Millis kTmuxWait{15000};

// What is left until `deadline`, never below zero.
Millis left_until(Clock::time_point deadline);

// Checks `ready` until it holds or `timeout` has passed (by default the
// longest budget, a tmux pane's). Between checks, `step` gets at most `slice`
// to do its work in (the default sleeps); when it returns false nothing can
// change any more, and one last check decides.
bool wait_until(const std::function<bool()>& ready, Millis timeout = kTmuxWait,
                Millis slice = Millis{50}, const std::function<bool(Millis)>& step = {});

}  // namespace harness
