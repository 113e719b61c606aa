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
#include <vector>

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

// Values at the edges of the exact path: decimal halfway cases on both sides
// of an even and an odd digit (binary holds them only nearly, bar 0.25, -0.25
// and 123456.75), the smallest and largest magnitudes it takes, zeros, and
// what it hands to snprintf.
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
  // path takes and a hundred thousand that are halfway in decimal,
  // (n + 0.5) / 10: one in five of those (0.25, 0.75, ...) is a tie in binary
  // too, below 1e6; the rest lie just to one side of it.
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

  // The exact ties: each of them, with its sign flipped too, written as
  // snprintf writes it.
  void compare_ties() {
    int failures = 0;
    for (double v : exact_ties()) {
      for (double signed_v : {v, -v}) {
        if (painter_tenths(signed_v) != printf_tenths(signed_v) && ++failures <= 10) {
          ADD_FAILURE() << "painter " << painter_tenths(signed_v) << ", snprintf "
                        << printf_tenths(signed_v) << " from " << exact(signed_v);
        }
      }
    }
    EXPECT_EQ(failures, 0);
  }

  // A value that is exactly an odd multiple of 0.25 is exactly its "%.2f".
  static std::string exact(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
  }

  // Ten times a double is an integer and a half exactly when the double is an
  // odd multiple of 0.25: the only values that reach the branch rounding
  // halfway to even. Ties in turn round down (0.25, 1.25) and up (0.75,
  // 1.75). They are taken where the shift changes: every small one, around
  // each power of two the exact path takes, and just below its end; and odd
  // numerators of every length over 4, at random.
  static std::vector<double> exact_ties() {
    std::vector<double> ties;
    for (int q = 1; q < 4000; q += 2) ties.push_back(q / 4.0);
    for (int e = 1; e <= 49; ++e) {
      for (int q = -7; q <= 7; q += 2) ties.push_back(std::ldexp(1.0, e) + q / 4.0);
    }
    for (int q = 1; q <= 63; q += 2) ties.push_back(1e15 - q / 4.0);
    std::mt19937_64 rng(20261213);
    while (ties.size() < 100000) {
      const unsigned bits = 1 + static_cast<unsigned>(rng() % 52);
      const std::uint64_t top = std::uint64_t{1} << (bits - 1);
      const std::uint64_t q = (rng() & (top - 1)) | top | 1;
      const double v = static_cast<double>(q) / 4;
      if (v < 1e15) ties.push_back(v);
    }
    for (double v : ties) {
      const double fourfold = std::ldexp(v, 2);
      EXPECT_TRUE(v > 0 && v < 1e15 && fourfold == std::floor(fourfold) &&
                  std::fmod(fourfold, 2.0) == 1.0)
          << exact(v) << " is not a tie of the exact path";
    }
    return ties;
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

TEST_F(Tenths, ExactTiesAsSnprintfWithAPoint) {
  std::setlocale(LC_ALL, "C");
  compare_ties();
}

TEST_F(Tenths, ExactTiesAsSnprintfWithAComma) {
  REQUIRE_LOCALE("de_DE", "de_DE.UTF-8", "de_DE.utf8");
  compare_ties();
}

// A short buffer holds what fits, as snprintf's would.
TEST_F(Tenths, ShortBufferIsCut) {
  std::setlocale(LC_ALL, "C");
  EXPECT_EQ(painter_tenths(-123.45, 4), "-12");
  EXPECT_EQ(painter_tenths(1e300, 8), "1000000");
}

}  // namespace
