// Now on Windows: the system clock as a FILETIME, converted to local time
// with the bias Windows has in force.
#include <windows.h>

#include "time/local_clock.h"
#include "time/now.h"

namespace {

// 100-nanosecond intervals from 1601-01-01 to 1970-01-01, and per second.
constexpr int64_t kFileTimeOfUnixEpoch = 116444736000000000;
constexpr int64_t kFileTimePerSecond = 10000000;
constexpr int64_t kFileTimePerMillisecond = 10000;

// Each display window converts a reading once a second. For the present
// moment the bias in force now is all the conversion needs; the zone's
// rules for an arbitrary date (SystemTimeToTzSpecificLocalTime) cost a
// look-up of the zone's names in the registry on every call under Wine.
bool ToLocalCalendar(int64_t seconds, LocalCalendar* out) {
  const uint64_t ticks = static_cast<uint64_t>(seconds * kFileTimePerSecond +
                                               kFileTimeOfUnixEpoch);
  FILETIME utc;
  utc.dwLowDateTime = static_cast<DWORD>(ticks);
  utc.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  FILETIME localTime;
  SYSTEMTIME local;
  if (!FileTimeToLocalFileTime(&utc, &localTime)) return false;
  if (!FileTimeToSystemTime(&localTime, &local)) return false;
  out->year = local.wYear;
  out->month = local.wMonth;
  out->day = local.wDay;
  out->hour = local.wHour;
  out->minute = local.wMinute;
  out->second = local.wSecond;
  return true;
}

// 100-nanosecond intervals since 1970, negative before.
int64_t ClockTicks() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  return static_cast<int64_t>(
             (static_cast<uint64_t>(now.dwHighDateTime) << 32) |
             now.dwLowDateTime) -
         kFileTimeOfUnixEpoch;
}

}  // namespace

TargetTime LocalTimeFromClock(int64_t seconds) {
  return LocalTimeFrom(seconds, ToLocalCalendar);
}

TargetTime Now() {
  return LocalTimeFromClock(FloorDivide(ClockTicks(), kFileTimePerSecond));
}

int64_t ClockMilliseconds() {
  return FloorDivide(ClockTicks(), kFileTimePerMillisecond);
}
