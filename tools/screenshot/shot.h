// SPDX-License-Identifier: MIT
// shot.h: the screenshots' terminal and clock, and a screen as it was taken.
#pragma once

#include <string>
#include <vector>

namespace shots {

constexpr int kRows = 24;
constexpr int kCols = 100;
constexpr const char* kLocale = "C.UTF-8";
// The step clock's step between two readings of the rate-mode feeds.
// One second, as the pipelines' loops read once a second.
constexpr double kStepSeconds = 1.0;
constexpr const char* kStepMicros = "1000000";

struct Cell {
  char32_t ch;
  int fg;  // palette index or harness::kDefaultColor
  bool reverse;
};

struct Shot {
  std::string text;
  std::vector<std::vector<Cell>> cells;
};

}  // namespace shots
