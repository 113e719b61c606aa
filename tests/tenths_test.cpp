// SPDX-License-Identifier: MIT
// The painter's own "%.1f" against snprintf's: the statistics lines and the
// scale labels must read exactly as snprintf would write them, sign of zero,
// halfway cases and the locale's decimal point included.
#include <gtest/gtest.h>

#include <cfloat>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "support/locales.h"
#include "vantrel.h"

namespace {

std::string printf_tenths(double v) {
  char buf[400];
  std::snprintf(buf, sizeof buf, "%.1f", v);
  return buf;
}

std::string painter_tenths(double v, std::size_t size = 400) {
  char buf[400];
  const std::size_t n = paint_tenths(buf, size, v, std::localeconv()->decimal_point);
  EXPECT_EQ(n, std::strlen(buf)) << v;
  return buf;
}

double from_bits(std::uint64_t b) {
  double v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}

// Values at the edges of the exact path: halfway cases on both sides of an
// even and an odd digit, the smallest and largest magnitudes it takes, zeros,
// and what it hands to snprintf.
const double kEdges[] = {
    0.0,
    -0.0,
    0.05,
    0.15,
    0.25,
    0.35,
    -0.05,
    -0.25,
    0.04999,
    -0.04,
    2.5,
    0.45,
    1.45,
    1e-300,
    -1e-300,
    4.9e-324,
    1e15 - 0.125,
    1e15,
    -1e15,
    999999999999999.9,
    123456.75,
    0.95,
    9.95,
    99.95,
    1e16,
    DBL_MAX,
    -DBL_MAX,
    INFINITY,
    -INFINITY,
    NAN,
    -NAN,
    FLT_MAX,
    0.1,
    0.2,
    0.3,
    1.0 / 3,
    -2.0 / 3,
    4503599627370495.5,
    2251799813685247.75,
};

class Tenths : public ::testing::Test {
 protected:
  void TearDown() override { std::setlocale(LC_ALL, "C"); }

  // The edges, then a million values spread over every exponent the exact
  // path takes and a hundred thousand exact halfway cases.
  void compare_all() {
    for (double v : kEdges) EXPECT_EQ(painter_tenths(v), printf_tenths(v)) << v;
    std::mt19937_64 rng(20261213);
    int failures = 0;
    for (int k = 0; k < 1000000 && failures < 10; ++k) {
      const std::uint64_t exponent = 0x3b0 + rng() % 0x80;  // about 1e-24 to 1e17
      const double v = from_bits((rng() & 0x800fffffffffffffULL) | (exponent << 52));
      if (painter_tenths(v) != printf_tenths(v)) {
        ADD_FAILURE() << printf_tenths(v) << " from " << v;
        ++failures;
      }
    }
    for (int k = 0; k < 100000 && failures < 10; ++k) {
      const double v = (static_cast<double>(rng() % 20000000) - 10000000 + 0.5) / 10;
      if (painter_tenths(v) != printf_tenths(v)) {
        ADD_FAILURE() << printf_tenths(v) << " from " << v;
        ++failures;
      }
    }
  }
};

TEST_F(Tenths, AsSnprintfWithAPoint) {
  std::setlocale(LC_ALL, "C");
  compare_all();
}

TEST_F(Tenths, AsSnprintfWithAComma) {
  REQUIRE_LOCALE("de_DE", "de_DE.UTF-8", "de_DE.utf8");
  compare_all();
}

// A short buffer holds what fits, as snprintf's would.
TEST_F(Tenths, ShortBufferIsCut) {
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(painter_tenths(-123.45, 4), "-12");
  EXPECT_EQ(painter_tenths(1e300, 8), "1000000");
}

}  // namespace
