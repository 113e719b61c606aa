// SPDX-License-Identifier: MIT
// What every end-to-end test file shares: the kit of tests/harness, and a
// few checks of their own.
#pragma once

#include <cstdio>
#include <string>

#include "given_back.h"

namespace e2e {

using namespace harness;

// The build under test runs under AddressSanitizer and UndefinedBehaviorSanitizer.
#if defined(VANTREL_SANITIZED)
inline constexpr bool kSanitized = true;
#else
inline constexpr bool kSanitized = false;
#endif

// A character as U+XXXX, for failure messages.
inline std::string hex(char32_t c) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "U+%04X", static_cast<unsigned>(c));
  return buf;
}

}  // namespace e2e
