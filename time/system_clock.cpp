// A thread's readings of the system clock (now.h), on either platform.
#include "time/local_clock.h"
#include "time/now.h"

ClockReading SystemClock::Read() {
  ClockReading reading;
  reading.milliseconds = ClockMilliseconds();
  const int64_t second = FloorDivide(reading.milliseconds, 1000);
  if (second != second_) {
    second_ = second;
    local_ = LocalTimeFromClock(second);
  }
  reading.local = local_;
  return reading;
}
