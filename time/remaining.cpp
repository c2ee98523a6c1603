#include "time/remaining.h"

#include <cstdio>

#include "time/calendar.h"
#include "time/double_ops.h"

using time_model::kHalfSecond;
using time_model::TruncToInt32;
using time_model::TruncToInt64;

namespace {

// trunc(u * factor) to a signed 64-bit integer, held as a double again.
double Total(double u, double factor) {
  return static_cast<double>(TruncToInt64(u * factor));
}

}  // namespace

// Every step is one IEEE double operation rounded to nearest, in the order
// written; the build keeps the compiler from fusing or widening them.
RemainingParts ComputeRemaining(const TargetTime& target,
                                const TargetTime& now) {
  const double d = Difference(target, now).days;
  const double h = d < 0 ? -kHalfSecond : kHalfSecond;
  const double u = d + h;
  const double totalSeconds = Total(u, 86400.0);
  const double totalMinutes = Total(u, 1440.0);
  const double totalHours = Total(u, 24.0);
  const double totalDays = Total(u, 1.0);

  RemainingParts parts;
  parts.seconds = TruncToInt32(totalSeconds - totalMinutes * 60.0) % 60;
  parts.minutes = TruncToInt32(totalMinutes - totalHours * 60.0) % 60;
  parts.hours = TruncToInt32(totalHours - totalDays * 24.0) % 24;
  parts.days = TruncToInt32(totalDays);
  return parts;
}

std::wstring FormatValue(int32_t value) {
  char text[16];
  const int n =
      std::snprintf(text, sizeof text, " %02d ", static_cast<int>(value));
  return std::wstring(text, text + (n > 0 ? n : 0));
}
