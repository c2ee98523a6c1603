// The clock count to local wall-clock time, with fixed counts in fixed time
// zones: both daylight-saving transitions, the ends of the range Now
// accepts, and what the time left does when the local clock jumps. The
// zones are POSIX TZ rules, so those cases run on the host. On Windows Now
// converts with the bias in force, which a test cannot choose: there the
// cases that do not depend on the zone run (the ends of the range), and Now
// is checked against the clock.
#include "time/local_clock.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <string>

#include "tests/unit/time_test_support.h"
#include "time/calendar.h"
#include "time/now.h"

namespace {

// One rule of daylight saving: from the Nth (5 = last) Sunday of a month at
// a local hour, in the form both platforms take.
struct Switch {
  int month, week, hour;
};

struct Zone {
  const char* posix;  // TZ string
  int biasMinutes;    // UTC = local + bias, outside daylight saving
  int daylightBias;   // added to the bias during daylight saving
  Switch toDaylight;  // month 0: no daylight saving
  Switch toStandard;
};

const Zone kUtc = {"UTC0", 0, 0, {0, 0, 0}, {0, 0, 0}};
const Zone kCentralEurope = {
    "CET-1CEST,M3.5.0,M10.5.0/3", -60, -60, {3, 5, 2}, {10, 5, 3}};
const Zone kUsEastern = {
    "EST5EDT,M3.2.0,M11.1.0", 300, -60, {3, 2, 2}, {11, 1, 2}};
const Zone kIndia = {"IST-5:30", -330, 0, {0, 0, 0}, {0, 0, 0}};

#ifndef _WIN32
TargetTime LocalIn(const Zone& zone, int64_t seconds) {
  setenv("TZ", zone.posix, 1);
  tzset();
  const TargetTime t = LocalTimeFromClock(seconds);
  unsetenv("TZ");
  tzset();
  return t;
}
#else
// The zone in force: only the cases that do not depend on it use this.
TargetTime LocalIn(const Zone&, int64_t seconds) {
  return LocalTimeFromClock(seconds);
}
#endif

// Seconds since 1970 of a UTC calendar moment.
int64_t Utc(int year, int month, int day, int hour, int minute, int second) {
  const int64_t days =
      time_model::DayNumberOf(year, month, day) - time_model::kUnixEpochDay;
  return days * 86400 + hour * 3600 + minute * 60 + second;
}

TEST(LocalClock, CountsInFixedZones) {
  const Moment kInvalid = {-1, -1, -1, -1, -1, -1};
  struct Case {
    const char* name;
    const Zone* zone;
    int64_t seconds;
    Moment local;  // kInvalid: Now gives Invalid 0.0
  };
  const Case cases[] = {
      {"the epoch", &kUtc, 0, {1970, 1, 1, 0, 0, 0}},
      {"a count before 1970", &kUtc, -1, kInvalid},
      {"far before 1970", &kCentralEurope, -86400 * 365, kInvalid},
      {"the epoch west of Greenwich is 1969",
       &kUsEastern,
       0,
       {1969, 12, 31, 19, 0, 0}},
      {"half-hour zone", &kIndia, 0, {1970, 1, 1, 5, 30, 0}},
      {"an ordinary moment",
       &kUtc,
       Utc(2024, 1, 1, 12, 34, 56),
       {2024, 1, 1, 12, 34, 56}},
      {"winter in Europe",
       &kCentralEurope,
       Utc(2024, 1, 1, 11, 34, 56),
       {2024, 1, 1, 12, 34, 56}},
      {"Europe, last second before spring forward",
       &kCentralEurope,
       Utc(2024, 3, 31, 0, 59, 59),
       {2024, 3, 31, 1, 59, 59}},
      {"Europe, spring forward skips 02:00 to 03:00",
       &kCentralEurope,
       Utc(2024, 3, 31, 1, 0, 0),
       {2024, 3, 31, 3, 0, 0}},
      {"Europe, last second of summer time",
       &kCentralEurope,
       Utc(2024, 10, 27, 0, 59, 59),
       {2024, 10, 27, 2, 59, 59}},
      {"Europe, fall back repeats 02:00",
       &kCentralEurope,
       Utc(2024, 10, 27, 1, 0, 0),
       {2024, 10, 27, 2, 0, 0}},
      {"US, spring forward",
       &kUsEastern,
       Utc(2024, 3, 10, 7, 0, 0),
       {2024, 3, 10, 3, 0, 0}},
      {"US, before spring forward",
       &kUsEastern,
       Utc(2024, 3, 10, 6, 59, 59),
       {2024, 3, 10, 1, 59, 59}},
      {"US, fall back",
       &kUsEastern,
       Utc(2024, 11, 3, 6, 0, 0),
       {2024, 11, 3, 1, 0, 0}},
      {"US, before fall back",
       &kUsEastern,
       Utc(2024, 11, 3, 5, 59, 59),
       {2024, 11, 3, 1, 59, 59}},
      {"last second of the year 3000",
       &kUtc,
       kLastClockSecond,
       {3000, 12, 31, 23, 59, 59}},
      {"after the year 3000", &kUtc, kLastClockSecond + 1, kInvalid},
      {"far after the year 3000", &kIndia, int64_t{1} << 40, kInvalid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    if (!(c.local == kInvalid)) continue;
#endif
    const TargetTime t = LocalIn(*c.zone, c.seconds);
    if (c.local == kInvalid) {
      EXPECT_EQ(t.status, DateStatus::Invalid);
      EXPECT_EQ(t.date, 0.0);
    } else {
      EXPECT_EQ(t.status, DateStatus::Valid);
      EXPECT_EQ(FieldsOf(t), c.local);
    }
  }
}

#ifndef _WIN32
// The wall clock set back an hour at the end of daylight saving makes the
// time left one hour longer at the next tick; set forward, one hour shorter.
TEST(LocalClock, TimeLeftFollowsTheWallClockAcrossTransitions) {
  const TargetTime target = ValidAt({2025, 1, 1, 0, 0, 0});
  auto secondsLeft = [&](int64_t clock) {
    const RemainingParts p =
        ComputeRemaining(target, LocalIn(kCentralEurope, clock));
    return int64_t{p.days} * 86400 + p.hours * 3600 + p.minutes * 60 +
           p.seconds;
  };
  const int64_t fallBack = Utc(2024, 10, 27, 1, 0, 0);
  EXPECT_EQ(secondsLeft(fallBack) - secondsLeft(fallBack - 1), 3600 - 1);
  const int64_t springForward = Utc(2024, 3, 31, 1, 0, 0);
  EXPECT_EQ(secondsLeft(springForward) - secondsLeft(springForward - 1),
            -3600 - 1);
}

#endif

// Now itself: a Valid whole-second moment, not before 2020.
TEST(LocalClock, NowIsAWholeSecondOfToday) {
  const TargetTime now = Now();
  EXPECT_EQ(now.status, DateStatus::Valid);
  EXPECT_GE(YearOf(now), 2020);
  const TargetTime again = FromParts(YearOf(now), MonthOf(now), DayOf(now),
                                     HourOf(now), MinuteOf(now), SecondOf(now));
  EXPECT_EQ(again.date, now.date);
}

// A reading's local time is that of its own second, also across the
// change of a second, where SystemClock converts anew; a count before 1970
// belongs to the second below it.
TEST(LocalClock, SystemClockReadingsKeepTheirOwnSecond) {
  EXPECT_EQ(FloorDivide(-1, 1000), -1);
  EXPECT_EQ(FloorDivide(-1000, 1000), -1);
  EXPECT_EQ(FloorDivide(-1001, 1000), -2);
  EXPECT_EQ(FloorDivide(999, 1000), 0);
  SystemClock clock;
  const ClockReading first = clock.Read();
  ClockReading reading = first;
  // Reads until two seconds have changed (a little over a second), within
  // a bound of ten.
  int changes = 0;
  for (int64_t second = FloorDivide(first.milliseconds, 1000);
       changes < 2 && reading.milliseconds - first.milliseconds < 10000;) {
    reading = clock.Read();
    const int64_t now = FloorDivide(reading.milliseconds, 1000);
    ASSERT_EQ(reading.local.date, LocalTimeFromClock(now).date)
        << reading.milliseconds;
    if (now != second) ++changes;
    second = now;
  }
  EXPECT_EQ(changes, 2);
}

}  // namespace
