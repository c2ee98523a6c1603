// Helpers shared by the time-model tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>

#include "time/remaining.h"
#include "time/target_time.h"

// Six calendar numbers, as the tests write moments.
struct Moment {
  int32_t year, month, day, hour, minute, second;
};

// A rejected moment is reported but does not stop the test: EXPECT_EQ records the failure and t is
// returned with the status it got.
inline TargetTime ValidAt(const Moment& m) {
  const TargetTime t =
      FromParts(m.year, m.month, m.day, m.hour, m.minute, m.second);
  EXPECT_EQ(t.status, DateStatus::Valid)
      << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":"
      << m.minute << ":" << m.second;
  return t;
}

// Sets both members directly instead of going through FromParts, so a test can pair a date value
// with a status that FromParts might not give.
inline TargetTime RawDate(double date, DateStatus status = DateStatus::Valid) {
  TargetTime t;
  t.date = date;
  t.status = status;
  return t;
}

// The getters fill the braces by position, so their order must match the members of Moment. The
// status of t is not looked at.
inline Moment FieldsOf(const TargetTime& t) {
  return {YearOf(t), MonthOf(t), DayOf(t), HourOf(t), MinuteOf(t), SecondOf(t)};
}

inline bool operator==(const Moment& a, const Moment& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day &&
         a.hour == b.hour && a.minute == b.minute && a.second == b.second;
}

// Numbers are not padded: 5 January 2024, 09:03:00 prints as 2024-1-5 9:3:0.
inline std::ostream& operator<<(std::ostream& os, const Moment& m) {
  return os << m.year << "-" << m.month << "-" << m.day << " " << m.hour << ":"
            << m.minute << ":" << m.second;
}

inline bool operator==(const RemainingParts& a, const RemainingParts& b) {
  return a.days == b.days && a.hours == b.hours && a.minutes == b.minutes &&
         a.seconds == b.seconds;
}

inline std::ostream& operator<<(std::ostream& os, const RemainingParts& p) {
  return os << "{days " << p.days << ", hours " << p.hours << ", minutes "
            << p.minutes << ", seconds " << p.seconds << "}";
}
