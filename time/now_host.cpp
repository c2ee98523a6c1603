// Now on the host (tests and benchmarks): the C library's clock and
// localtime_r under the TZ environment.
#include <chrono>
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

int64_t ClockMilliseconds() {
  using std::chrono::milliseconds;
  using std::chrono::system_clock;
  // floor, not duration_cast: a time before 1970 counts toward minus
  // infinity, as on Windows.
  return std::chrono::floor<milliseconds>(
             system_clock::now().time_since_epoch())
      .count();
}
