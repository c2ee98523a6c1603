// Exact operations on doubles that the time model needs: rounding to whole
// numbers and truncating conversions to integers. Each result is exact (no
// rounding takes part), so they behave the same on every compiler and unit.
// Values outside an integer type's range convert to the type's lowest value,
// as the x86 conversion instructions do, instead of being undefined.
#pragma once

#include <cstdint>
#include <limits>

namespace time_model {

// 2^52: from here on every double is a whole number.
constexpr double kWholeFrom = 4503599627370496.0;

// Toward zero, to a signed 64-bit integer; NaN and values outside the range
// give INT64_MIN.
inline int64_t TruncToInt64(double x) {
  if (x >= -9223372036854775808.0 && x < 9223372036854775808.0) {
    return static_cast<int64_t>(x);
  }
  return std::numeric_limits<int64_t>::min();
}

// Toward zero, to a signed 32-bit integer; NaN and values outside the range
// give INT32_MIN.
inline int32_t TruncToInt32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) {
    return std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(x);
}

// The whole part of x, toward zero. NaN, infinities and whole numbers pass.
inline double Trunc(double x) {
  if (!(x > -kWholeFrom && x < kWholeFrom)) return x;
  return static_cast<double>(static_cast<int64_t>(x));
}

inline double Floor(double x) {
  const double t = Trunc(x);
  return t > x ? t - 1.0 : t;
}

inline double Ceil(double x) {
  const double t = Trunc(x);
  return t < x ? t + 1.0 : t;
}

// The nearest whole number, halves away from zero.
inline double RoundHalfAway(double x) {
  const double t = Trunc(x);
  const double rest = x - t;  // exact: the bits below the units of x
  if (rest >= 0.5) return t + 1.0;
  if (rest <= -0.5) return t - 1.0;
  return t;
}

}  // namespace time_model
