// SPDX-License-Identifier: MIT
// gallery.h: the gallery's cases, and the README section that shows them.
#pragma once

#include <string>
#include <vector>

namespace shots {

struct Case {
  const char* name;
  const char* caption;   // one line for the gallery
  const char* producer;  // the real pipeline in front of vantrel
  std::vector<std::string> args;
  bool rate;  // rate mode: drawn under the step clock
  std::vector<std::string> (*feed)();
};

const std::vector<Case>& cases();
// The title the case's arguments give the chart.
std::string title_of(const Case& c);
// The README's gallery section, word for word.
std::string gallery();

}  // namespace shots
