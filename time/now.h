// The current local time, whole seconds, and the clock a display window
// reads it from.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>

#include "time/target_time.h"

// Invalid with 0.0 when the clock is before 1970, after the year 3000, or
// cannot be converted to local time.
TargetTime Now();

// The system clock's count of milliseconds since 1970-01-01 00:00 UTC,
// fractions dropped toward minus infinity.
int64_t ClockMilliseconds();

// One reading of a clock: the number a window shows and when it ticks
// next both come from it.
struct ClockReading {
  // Milliseconds since 1970-01-01 00:00 UTC, negative before.
  int64_t milliseconds = 0;
  // The local time of the reading's whole second, by Now's rule.
  TargetTime local;
};

// Where a reader of the current time takes it from: a SystemClock in the
// program.
using Clock = std::function<ClockReading()>;

// The system clock as one thread reads it, again and again. A reading's
// second is converted to local time only when it is not the second the
// reading before converted, so a window that ticks ten times a second
// converts once a second. The rules in force for a second are those of its
// conversion: a change of the time zone shows from the next second on.
class SystemClock {
 public:
  ClockReading Read();

 private:
  int64_t second_ = std::numeric_limits<int64_t>::min();
  TargetTime local_;
};
