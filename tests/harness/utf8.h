// SPDX-License-Identifier: MIT
// utf8.h: the one UTF-8 encoder of the tests, the benchmarks and the tools.
#pragma once

#include <string>

namespace harness {

// Appends the UTF-8 bytes of one code point.
void append_utf8(std::string& out, char32_t c);

}  // namespace harness
