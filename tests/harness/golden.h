// SPDX-License-Identifier: MIT
// golden.h: the files of tests/golden, which hold what the program shows
// exactly (its help text, whole screens) for the unit, screen and end-to-end
// tests alike. A target that includes this passes the directory as
// VANTREL_GOLDEN_DIR.
#pragma once

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#ifndef VANTREL_GOLDEN_DIR
#error "VANTREL_GOLDEN_DIR must name tests/golden in the source tree"
#endif

namespace harness {

inline std::string golden_path(const std::string& file) {
  return std::string(VANTREL_GOLDEN_DIR) + "/" + file;
}

// The whole file, byte for byte; none when it cannot be read.
inline std::optional<std::string> read_golden(const std::string& file) {
  std::ifstream in(golden_path(file), std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace harness
