// SPDX-License-Identifier: MIT
// feeds.h: the samples of each gallery case, synthetic and seeded, shaped
// like the output of the case's real pipeline: one line per reading, as the
// producer would print it.
#pragma once

#include <string>
#include <vector>

#include "shot.h"

namespace shots {

// A little more than the plot is wide: in rate mode the first reading has
// nothing to be compared with and is stored as 0; it has scrolled off by the
// end, as it would have in a pipeline that has been running a while.
constexpr int kSamples = kCols - 4 + 2;

std::vector<std::string> ping_feed();
std::vector<std::string> cpu_feed();
std::vector<std::string> memory_feed();
std::vector<std::string> load_feed();
std::vector<std::string> net_feed();
std::vector<std::string> disk_feed();

// printf of one number, for the feeds and for the value a case ends on.
std::string format(const char* fmt, double a);

}  // namespace shots
