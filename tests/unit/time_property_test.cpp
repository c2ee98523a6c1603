// Broad checks of the time model over the whole calendar, years 100 to
// 9999, against oracles written without floating point: a day-by-day walk
// of the calendar, and the integer form of the time left.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "tests/unit/time_test_support.h"
#include "time/calendar.h"

using namespace time_model;

namespace {

// Every date of the years 100 to 9999 in order, by walking the calendar
// with the leap-year rule; index 0 is day number kFirstDay.
struct Date {
  int16_t year;
  int8_t month;
  int8_t day;
};

const std::vector<Date>& AllDates() {
  static const std::vector<Date> dates = [] {
    std::vector<Date> all;
    all.reserve(kLastDay - kFirstDay + 1);
    for (int y = kFirstYear; y <= kLastYear; ++y) {
      const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
      const int lengths[12] = {
          31, leap ? 29 : 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
      for (int m = 1; m <= 12; ++m) {
        for (int d = 1; d <= lengths[m - 1]; ++d) {
          all.push_back({static_cast<int16_t>(y), static_cast<int8_t>(m),
                         static_cast<int8_t>(d)});
        }
      }
    }
    return all;
  }();
  return dates;
}

int64_t DayNumberAt(size_t index) {
  return kFirstDay + static_cast<int64_t>(index);
}

TargetTime MomentAt(size_t dayIndex, int32_t secondOfDay) {
  const Date& d = AllDates()[dayIndex];
  return FromParts(d.year, d.month, d.day, secondOfDay / 3600,
                   secondOfDay / 60 % 60, secondOfDay % 60);
}

// The integer form: S whole seconds split by truncating division.
RemainingParts IntegerForm(int64_t s) {
  RemainingParts p;
  p.days = static_cast<int32_t>(s / 86400);
  p.hours = static_cast<int32_t>(s / 3600 % 24);
  p.minutes = static_cast<int32_t>(s / 60 % 60);
  p.seconds = static_cast<int32_t>(s % 60);
  return p;
}

TEST(TimeCalendarRange, WalkCoversExactlyTheDayNumbers) {
  ASSERT_EQ(AllDates().size(), static_cast<size_t>(kLastDay - kFirstDay + 1));
  const Date& last = AllDates().back();
  EXPECT_EQ(last.year, 9999);
  EXPECT_EQ(last.month, 12);
  EXPECT_EQ(last.day, 31);
}

// For every day of the calendar: FromParts stores the encoded value of the
// walked day number, every getter reads the numbers back, the linear-day
// mappings return the stored value, and AddDays of one day lands on the
// next walked day at the same second.
TEST(TimeCalendarRange, EveryDayRoundTrips) {
  const std::vector<Date>& dates = AllDates();
  int failures = 0;
  for (size_t i = 0; i < dates.size() && failures < 10; ++i) {
    const Date& d = dates[i];
    // A time of day that moves through the whole day as the days pass,
    // with the first and the last second of the day now and then.
    int32_t s = static_cast<int32_t>((i * 7919u) % 86400u);
    if (i % 97 == 0) s = 0;
    if (i % 89 == 0) s = 86399;
    const TargetTime t = MomentAt(i, s);
    const int64_t n = DayNumberAt(i);
    const double fraction = static_cast<double>(s) / 86400.0;
    const double expected = n >= 0 ? static_cast<double>(n) + fraction
                                   : static_cast<double>(n) - fraction;
    const Moment want = {d.year, d.month, d.day, s / 3600, s / 60 % 60, s % 60};

    bool ok = t.status == DateStatus::Valid && t.date == expected &&
              FieldsOf(t) == want &&
              FromLinearDays(ToLinearDays(t.date)) == t.date;
    if (i + 1 < dates.size()) {
      const Date& next = dates[i + 1];
      const Moment nextWant = {next.year, next.month,  next.day,
                               want.hour, want.minute, want.second};
      ok = ok && FieldsOf(AddDays(t, 1.0)) == nextWant;
    }
    if (!ok) {
      ++failures;
      ADD_FAILURE() << "day " << n << " (" << want << ") stored " << t.date;
    }
  }
}

// Every second of a few days, around day 0 (where the stored value changes
// direction) and at both ends of the calendar: the getters and the
// linear-day mappings give each second back, and linear days grow with it.
TEST(TimeCalendarRange, EverySecondOfChosenDaysRoundTrips) {
  const int64_t days[] = {kFirstDay, -2, -1, 0, 1, 45292, kLastDay};
  for (const int64_t n : days) {
    const size_t index = static_cast<size_t>(n - kFirstDay);
    double previousLinear = -1e300;
    int failures = 0;
    for (int32_t s = 0; s < 86400 && failures < 10; ++s) {
      const TargetTime t = MomentAt(index, s);
      const Date& d = AllDates()[index];
      const double linear = ToLinearDays(t.date);
      const bool ok = FieldsOf(t) == Moment{d.year,   d.month,     d.day,
                                            s / 3600, s / 60 % 60, s % 60} &&
                      FromLinearDays(linear) == t.date &&
                      linear > previousLinear;
      previousLinear = linear;
      if (!ok) {
        ++failures;
        ADD_FAILURE() << "day " << n << " second " << s << " stored " << t.date;
      }
    }
  }
}

// A million random pairs of whole-second moments: the floating steps of
// ComputeRemaining give the integer form of the exact span in seconds, and
// d x 86400 rounds to that span. Half the pairs are far apart, half within
// a few days of each other, where hours, minutes and seconds all vary.
TEST(TimeComputeRemainingProperty, FloatingStepsEqualTheIntegerForm) {
  std::mt19937_64 random(20240101);
  const size_t dayCount = AllDates().size();
  std::uniform_int_distribution<size_t> anyDay(0, dayCount - 1);
  std::uniform_int_distribution<int32_t> anySecond(0, 86399);
  std::uniform_int_distribution<int64_t> nearby(-4 * 86400, 4 * 86400);

  constexpr int kPairs = 1000000;
  int failures = 0;
  for (int i = 0; i < kPairs && failures < 10; ++i) {
    const size_t nowDay = anyDay(random);
    const int32_t nowSecond = anySecond(random);
    const int64_t nowAbs = DayNumberAt(nowDay) * 86400 + nowSecond;
    int64_t targetAbs = 0;
    if (i % 2 == 0) {
      targetAbs = DayNumberAt(anyDay(random)) * 86400 + anySecond(random);
    } else {
      targetAbs = nowAbs + nearby(random);
      const int64_t first = int64_t{kFirstDay} * 86400;
      const int64_t last = int64_t{kLastDay} * 86400 + 86399;
      if (targetAbs < first) targetAbs = first;
      if (targetAbs > last) targetAbs = last;
    }
    // Floor division: day number and second of day of the target.
    const int64_t targetDayNumber =
        (targetAbs >= 0 ? targetAbs : targetAbs - 86399) / 86400;
    const int32_t targetSecond =
        static_cast<int32_t>(targetAbs - targetDayNumber * 86400);

    const TargetTime now = MomentAt(nowDay, nowSecond);
    const TargetTime target = MomentAt(
        static_cast<size_t>(targetDayNumber - kFirstDay), targetSecond);
    const int64_t span = targetAbs - nowAbs;

    const RemainingParts got = ComputeRemaining(target, now);
    const RemainingParts want = IntegerForm(span);
    const double d = Difference(target, now).days;
    const double scaled = d * 86400.0;
    const double rounded =
        scaled < 0 ? -std::floor(-scaled + 0.5) : std::floor(scaled + 0.5);
    if (!(got == want) || rounded != static_cast<double>(span)) {
      ++failures;
      ADD_FAILURE() << "target " << FieldsOf(target) << ", now "
                    << FieldsOf(now) << ": span " << span << " s, got " << got
                    << ", integer form " << want << ", d x 86400 = " << scaled;
    }
  }
}

}  // namespace
