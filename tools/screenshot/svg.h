// SPDX-License-Identifier: MIT
// svg.h: a screen as an SVG image.
#pragma once

#include <string>

#include "shot.h"

namespace shots {

std::string svg_of(const Shot& shot, const std::string& name);

}  // namespace shots
