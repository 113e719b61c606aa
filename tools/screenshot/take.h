// SPDX-License-Identifier: MIT
// take.h: a case drawn by the real program in a pseudo-terminal, and its
// screen read back.
#pragma once

#include "gallery.h"
#include "shot.h"

namespace shots {

// Runs the program on the case's feed (or, with live_seconds, on its real
// pipeline) and takes the screen once it is complete. Throws
// std::runtime_error, with the screen, when the program draws no whole frame.
Shot take(const Case& c, int live_seconds);

}  // namespace shots
