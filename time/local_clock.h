// From the system clock's count of seconds to a TargetTime of local
// wall-clock time. The rule around the conversion is pure; the conversion
// itself is the platform's (now_host.cpp, now_win.cpp).
#pragma once

#include <cstdint>

#include "time/target_time.h"

// Local calendar time as the platform's conversion gives it.
struct LocalCalendar {
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  int32_t hour = 0;
  int32_t minute = 0;
  int32_t second = 0;
};

// count / per (per > 0) rounded toward minus infinity: the whole seconds of
// a count of milliseconds, say, before 1970 as after.
constexpr int64_t FloorDivide(int64_t count, int64_t per) {
  return count / per - (count % per < 0 ? 1 : 0);
}

// The last second the clock may show: 3000-12-31 23:59:59 UTC.
constexpr int64_t kLastClockSecond = 32535215999;

// Now's rule: a count before 1970 or after the end of the year 3000, or one
// that `convert(seconds, &local)` fails on, gives 0.0 and Invalid; any other
// gives FromParts of the local calendar numbers.
template <typename Convert>
TargetTime LocalTimeFrom(int64_t seconds, Convert&& convert) {
  LocalCalendar local;
  if (seconds < 0 || seconds > kLastClockSecond || !convert(seconds, &local)) {
    TargetTime invalid;
    invalid.date = 0.0;
    invalid.status = DateStatus::Invalid;
    return invalid;
  }
  return FromParts(local.year, local.month, local.day, local.hour, local.minute,
                   local.second);
}

// The count, in seconds since 1970-01-01 00:00 UTC, as local time under the
// system's (on the host: the TZ environment's) time-zone rules.
TargetTime LocalTimeFromClock(int64_t seconds);
