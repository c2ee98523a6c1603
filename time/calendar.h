// The OLE Automation date behind TargetTime and the Gregorian calendar it
// counts in. Internal to the time model; the tests use it directly.
//
// Day 0 is 30 December 1899. A moment on day N at time of day t (0 <= t < 1)
// is N + t for N >= 0 and N - t for N < 0: below zero the fraction still
// counts forward from midnight but carries the sign of the day, so the
// stored value does not grow with time there. ToLinearDays maps it to a
// value that does.
#pragma once

#include <cstdint>

namespace time_model {

// Calendar numbers as they enter EncodeCalendar and leave DecodeCalendar.
struct CalendarFields {
  uint16_t year = 0;
  uint16_t month = 0;
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
};

constexpr int32_t kSecondsPerDay = 86400;
// Half a second in days: bits 3ED845C8A0CE5129.
constexpr double kHalfSecond = 0.5 / 86400.0;

constexpr int32_t kFirstYear = 100;
constexpr int32_t kLastYear = 9999;
// Day numbers of 1 January 100 and 31 December 9999.
constexpr int32_t kFirstDay = -657434;
constexpr int32_t kLastDay = 2958465;
// Day number of 1 January 1970.
constexpr int32_t kUnixEpochDay = 25569;

bool IsLeapYear(int32_t year);
int32_t DaysInMonth(int32_t year, int32_t month);

// True for a real moment of the years 100 to 9999: every field in its range,
// the day within its month. Nothing is carried into a neighbouring field.
bool IsCalendarMoment(const CalendarFields& f);

// The day number of a Gregorian date (any year, proleptic), and back.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day);
void DateOfDayNumber(int32_t dayNumber, int32_t* year, int32_t* month,
                     int32_t* day);

// Only for fields that IsCalendarMoment accepts.
double EncodeCalendar(const CalendarFields& f);

// Rounds to the nearest second. False (and *out untouched) when the value
// does not name a moment of the years 100 to 9999, NaN and infinities
// included.
bool DecodeCalendar(double x, CalendarFields* out);

// The stored value to days that grow with time, and back. Values less than
// half a second below zero pass through unchanged both ways.
double ToLinearDays(double x);
double FromLinearDays(double a);

}  // namespace time_model
