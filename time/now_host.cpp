// Now on the host (tests and benchmarks): the C library's clock and
// localtime_r under the TZ environment.
#include <ctime>

#include "time/local_clock.h"
#include "time/now.h"

namespace {

bool ToLocalCalendar(int64_t seconds, LocalCalendar* out) {
  const time_t t = static_cast<time_t>(seconds);
  struct tm local;
  if (localtime_r(&t, &local) == nullptr) return false;
  out->year = local.tm_year + 1900;
  out->month = local.tm_mon + 1;
  out->day = local.tm_mday;
  out->hour = local.tm_hour;
  out->minute = local.tm_min;
  out->second = local.tm_sec;
  return true;
}

}  // namespace

TargetTime LocalTimeFromClock(int64_t seconds) {
  return LocalTimeFrom(seconds, ToLocalCalendar);
}

TargetTime Now() {
  return LocalTimeFromClock(static_cast<int64_t>(std::time(nullptr)));
}
