// One moment of local wall-clock time, held as an OLE Automation date, and
// the calendar operations on it. Pure: no windows.h, no allocation, no throw.
#pragma once

#include <cstdint>

enum class DateStatus : int32_t { Valid = 0, Invalid = 1 };

// Days since 30 December 1899 00:00; the fraction is the time of day and
// carries the sign of the day number below zero.
struct TargetTime {
  double date = 0.0;
  DateStatus status = DateStatus::Valid;
};

// A signed length in days; Invalid beyond +-MaxSpanDays.
struct TimeSpan {
  double days = 0.0;
  DateStatus status = DateStatus::Valid;
};

constexpr double kMaxSpanDays = 3615897.0;
constexpr double kDefaultTargetOffsetDays = 3.0;

// Valid only for a real calendar moment (years 100 to 9999); each number is
// first reduced to its low 16 bits, read unsigned.
TargetTime FromParts(int32_t year, int32_t month, int32_t day, int32_t hour,
                     int32_t minute, int32_t second);

// -1 when the value is Invalid or cannot be decoded.
int32_t YearOf(const TargetTime& t);
int32_t MonthOf(const TargetTime& t);
int32_t DayOf(const TargetTime& t);
int32_t HourOf(const TargetTime& t);
int32_t MinuteOf(const TargetTime& t);
int32_t SecondOf(const TargetTime& t);
// 0 = Sunday to 6 = Saturday; -1 as above.
int32_t DayOfWeekOf(const TargetTime& t);

// Always Valid, whatever the status of t.
TargetTime AddDays(const TargetTime& t, double days);

// a - b in days.
TimeSpan Difference(const TargetTime& a, const TargetTime& b);

// The date of one value with the time of day of another.
TargetTime CombineDateAndTime(const TargetTime& datePart,
                              const TargetTime& timePart);
