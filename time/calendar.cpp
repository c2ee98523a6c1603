/*
 * Turns calendar fields into date doubles and back, with a whole day number as the step between.
 * Encoding checks nothing itself, so IsCalendarMoment has to accept the fields first; decoding
 * splits off the second of the day and does its own range checks. The functions share no state.
 */
#include "time/calendar.h"

#include "time/double_ops.h"

namespace time_model {

bool IsLeapYear(int32_t year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int32_t DaysInMonth(int32_t year, int32_t month) {
  static constexpr int32_t kLengths[12] = {31, 28, 31, 30, 31, 30,
                                           31, 31, 30, 31, 30, 31};
  if (month == 2 && IsLeapYear(year)) return 29;
  return kLengths[month - 1];
}

bool IsCalendarMoment(const CalendarFields& f) {
  if (f.year < kFirstYear || f.year > kLastYear) return false;
  if (f.month < 1 || f.month > 12) return false;
  // The month has to be checked before this, since DaysInMonth indexes its table with month - 1.
  if (f.day < 1 || f.day > DaysInMonth(f.year, f.month)) return false;
  return f.hour <= 23 && f.minute <= 59 && f.second <= 59;
}

// Counted in 400-year eras of 146097 days from 1 March of year 0, so that
// the leap day falls at the end of each counted year.
int32_t DayNumberOf(int32_t year, int32_t month, int32_t day) {
  const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down: y = -1
  // gives era -1 and yearOfEra 399.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yearOfEra = y - era * 400;
  const int64_t monthFromMarch = month > 2 ? month - 3 : month + 9;
  // Five months from March span 153 days; April (monthFromMarch 1) starts at (153 + 2) / 5 = 31.
  const int64_t dayOfYear = (153 * monthFromMarch + 2) / 5 + day - 1;
  const int64_t dayOfEra =
      yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  // 719468 days from 1 March of year 0 to 1 January 1970.
  return static_cast<int32_t>(era * 146097 + dayOfEra - 719468 + kUnixEpochDay);
}

void DateOfDayNumber(int32_t dayNumber, int32_t* year, int32_t* month,
                     int32_t* day) {
  const int64_t z = static_cast<int64_t>(dayNumber) - kUnixEpochDay + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t dayOfEra = z - era * 146097;
  // Takes out the leap days before dividing by 365: day 1460, the leap day that ends year 3,
  // becomes 1459 and stays in year 3.
  const int64_t yearOfEra =
      (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
  const int64_t dayOfYear =
      dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
  const int64_t monthFromMarch = (5 * dayOfYear + 2) / 153;
  *day = static_cast<int32_t>(dayOfYear - (153 * monthFromMarch + 2) / 5 + 1);
  *month = static_cast<int32_t>(monthFromMarch < 10 ? monthFromMarch + 3
                                                    : monthFromMarch - 9);
  *year = static_cast<int32_t>(yearOfEra + era * 400 + (*month <= 2 ? 1 : 0));
}

double EncodeCalendar(const CalendarFields& f) {
  const int32_t n = DayNumberOf(f.year, f.month, f.day);
  const int32_t s = f.hour * 3600 + f.minute * 60 + f.second;
  const double t = static_cast<double>(s) / 86400.0;
  const double days = static_cast<double>(n);
  // 06:00 on day -2 gives -2.25.
  return n >= 0 ? days + t : days - t;
}

bool DecodeCalendar(double x, CalendarFields* out) {
  // Far enough out to hold every day of the years 100 to 9999; also turns
  // NaN and infinities away before any conversion.
  if (!(x > kFirstDay - 2.0 && x < kLastDay + 2.0)) return false;
  const double whole = Trunc(x);
  double fraction = x - whole;  // exact
  if (fraction < 0) fraction = -fraction;
  int32_t dayNumber = static_cast<int32_t>(whole);
  int32_t s = static_cast<int32_t>(RoundHalfAway(fraction * 86400.0));
  // A day's last half second rounds up to 86400, midnight of the next day, also below zero:
  // -2.999999 becomes day -1 at 00:00:00.
  if (s == kSecondsPerDay) {
    s = 0;
    ++dayNumber;
  }
  // Needed after the carry, which can step past kLastDay; the first test also lets in days just
  // outside the range.
  if (dayNumber < kFirstDay || dayNumber > kLastDay) return false;
  int32_t year = 0;
  int32_t month = 0;
  int32_t day = 0;
  DateOfDayNumber(dayNumber, &year, &month, &day);
  out->year = static_cast<uint16_t>(year);
  out->month = static_cast<uint16_t>(month);
  out->day = static_cast<uint16_t>(day);
  out->hour = static_cast<uint16_t>(s / 3600);
  out->minute = static_cast<uint16_t>(s / 60 % 60);
  out->second = static_cast<uint16_t>(s % 60);
  return true;
}

double ToLinearDays(double x) {
  if (x > -kHalfSecond) return x;
  const double c = Ceil(x);
  // For -2.25, c is -2 and the result -1.75, a quarter day after -2.
  return c - (x - c);
}

double FromLinearDays(double a) {
  if (a > -kHalfSecond) return a;
  const double f = Floor(a);
  // For -1.75, f is -2 and the result -0.25 - 2 = -2.25.
  return (f - a) + f;
}

}  // namespace time_model
