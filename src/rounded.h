// SPDX-License-Identifier: MIT
// rounded.h: arithmetic on doubles whose every result is a double.
//
// Where doubles are computed in wider registers (i386's x87 unit,
// FLT_EVAL_METHOD 2), a result becomes a double only when it is stored to
// memory: until then it keeps 64 bits of mantissa and an exponent that does
// not overflow, so a difference of equal times is not 0, a product past
// DBL_MAX is not infinite, and a label or a bar height rounds on the other
// side of its half. GCC 12 has no C++ flag that stores every step
// (-fexcess-precision=standard is C only; -ffloat-store stores named
// variables, not the steps inside an expression). So every computation whose
// rounding reaches the screen (the value-to-row mapping, the label values,
// the mean, the rate) is written on `rounded` values, whose four operations
// each store their result; a step added later is rounded because it is
// written in the type, not because somebody remembered a call. With
// FLT_EVAL_METHOD 0 (amd64, arm, ppc64el, s390x, mips) it all compiles to
// plain arithmetic. What stays on x87 is the rounding to 64 bits before the
// one to 53, which changes the last bit only of a result within 2^-11 of its
// last bit's half: rare, and none that the tests draw.
#pragma once

#include <cfloat>

// The one place a result is forced from the register to a double.
inline double rounded_store(double v) {
  if constexpr (FLT_EVAL_METHOD != 0) {
    volatile double stored = v;
    return stored;
  }
  return v;
}

struct rounded {
  double value;
  // Implicit, so that a plain double joins a computation on either side.
  constexpr rounded(double v) : value(v) {}  // NOLINT(google-explicit-constructor)
};

inline rounded operator+(rounded a, rounded b) {
  return rounded_store(a.value + b.value);
}
inline rounded operator-(rounded a, rounded b) {
  return rounded_store(a.value - b.value);
}
inline rounded operator*(rounded a, rounded b) {
  return rounded_store(a.value * b.value);
}
inline rounded operator/(rounded a, rounded b) {
  return rounded_store(a.value / b.value);
}
