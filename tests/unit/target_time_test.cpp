// The calendar operations of TargetTime and the remaining-time split, case
// by case. The broad checks over the whole calendar are in
// time_property_test.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "tests/unit/time_test_support.h"
#include "time/calendar.h"

using namespace time_model;

namespace {

// Marks a table row that expects an Invalid value. It is also what the getters answer for one, and
// since no real moment has a field of -1 it cannot be confused with a valid expectation.
constexpr Moment kNoMoment = {-1, -1, -1, -1, -1, -1};

// Gives the exact representation for comparison. Unlike ==, it tells 0.0 from -0.0. Copying with
// memcpy avoids reading a double through a pointer to another type, which the language does not
// allow.
uint64_t BitsOf(double x) {
  uint64_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// Half a second is 1 / 172800 of a day. The constant is a threshold in ToLinearDays, so even a
// change in its last bit would move the point at which a negative value is treated differently.
// The negated value differs in the sign bit alone.
TEST(TimeConstants, HalfSecondHasItsExactBits) {
  EXPECT_EQ(BitsOf(kHalfSecond), 0x3ED845C8A0CE5129u);
  EXPECT_EQ(BitsOf(-kHalfSecond), 0xBED845C8A0CE5129u);
}

TEST(TimeCalendar, DayNumbersOfKnownDates) {
  struct Case {
    int32_t year, month, day, dayNumber;
  };
  // Day 0 is 30 December 1899 and earlier days count down from it. 1 March 1900 is 61 because 28
  // February is 60: 1900 is divisible by 100 but not by 400 and has no leap day.
  const Case cases[] = {
      {100, 1, 1, -657434},    {1899, 12, 29, -1},  {1899, 12, 30, 0},
      {1899, 12, 31, 1},       {1900, 3, 1, 61},    {1970, 1, 1, 25569},
      {2000, 2, 29, 36585},    {2024, 1, 1, 45292}, {2024, 1, 4, 45295},
      {9999, 12, 31, 2958465},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.year) + "-" + std::to_string(c.month) + "-" +
                 std::to_string(c.day));
    EXPECT_EQ(DayNumberOf(c.year, c.month, c.day), c.dayNumber);
    // Zero is no valid year, month or day, so an output that is left unwritten fails the
    // comparison below.
    int32_t y = 0, m = 0, d = 0;
    DateOfDayNumber(c.dayNumber, &y, &m, &d);
    EXPECT_EQ(y, c.year);
    EXPECT_EQ(m, c.month);
    EXPECT_EQ(d, c.day);
  }
}

// FromParts accepts exactly the real moments of the years 100 to 9999,
// after reducing each number to its low 16 bits; every getter of a rejected
// value answers -1.
TEST(TimeFromParts, AcceptsRealMomentsOnly) {
  struct Case {
    const char* name;
    Moment in;
    Moment readBack;  // kNoMoment: Invalid
  };
  // The reduction comes before the range check: 67536 - 65536 = 2000 is accepted as a year, while
  // -1 becomes 65535 and is too large for every field. Rows on both sides of a limit, such as the
  // years 99 and 100, fix where it lies.
  const Case cases[] = {
      {"leap day, last second",
       {2024, 2, 29, 23, 59, 59},
       {2024, 2, 29, 23, 59, 59}},
      {"leap century", {2000, 2, 29, 0, 0, 0}, {2000, 2, 29, 0, 0, 0}},
      {"first moment", {100, 1, 1, 0, 0, 0}, {100, 1, 1, 0, 0, 0}},
      {"last moment", {9999, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59}},
      {"year 67536 is 2000 in 16 bits",
       {67536, 1, 1, 0, 0, 0},
       {2000, 1, 1, 0, 0, 0}},
      {"month 65537 is 1 in 16 bits",
       {2024, 65537, 1, 0, 0, 0},
       {2024, 1, 1, 0, 0, 0}},
      {"29 February 2023", {2023, 2, 29, 0, 0, 0}, kNoMoment},
      {"29 February 1900", {1900, 2, 29, 0, 0, 0}, kNoMoment},
      {"30 February", {2024, 2, 30, 0, 0, 0}, kNoMoment},
      {"31 April", {2024, 4, 31, 0, 0, 0}, kNoMoment},
      {"hour 24", {2024, 1, 1, 24, 0, 0}, kNoMoment},
      {"minute 60", {2024, 1, 1, 0, 60, 0}, kNoMoment},
      {"second 60", {2024, 1, 1, 0, 0, 60}, kNoMoment},
      {"month 0", {2024, 0, 1, 0, 0, 0}, kNoMoment},
      {"month 13", {2024, 13, 1, 0, 0, 0}, kNoMoment},
      {"day 0", {2024, 1, 0, 0, 0, 0}, kNoMoment},
      {"year 99", {99, 12, 31, 23, 59, 59}, kNoMoment},
      {"year 10000", {10000, 1, 1, 0, 0, 0}, kNoMoment},
      {"year -1 is 65535 in 16 bits", {-1, 1, 1, 0, 0, 0}, kNoMoment},
      {"second -1", {2024, 1, 1, 0, 0, -1}, kNoMoment},
      {"all -1, as a written Invalid target reads",
       {-1, -1, -1, -1, -1, -1},
       kNoMoment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetTime t = FromParts(c.in.year, c.in.month, c.in.day, c.in.hour,
                                   c.in.minute, c.in.second);
    // Validity follows from the expected fields, so a row cannot state one that contradicts the
    // other.
    const bool valid = !(c.readBack == kNoMoment);
    EXPECT_EQ(t.status, valid ? DateStatus::Valid : DateStatus::Invalid);
    EXPECT_EQ(FieldsOf(t), c.readBack);
    if (!valid) {
      // An Invalid result must hold exactly 0.0, because ComputeRemaining goes on calculating with
      // that number; see the Invalid target in its table.
      EXPECT_EQ(t.date, 0.0);
    }
  }
}

TEST(TimeFromParts, EncodesDaysAndFractionOfTheDay) {
  struct Case {
    Moment in;
    double date;
  };
  // The whole part is the day and the size of the fraction is the time, also below zero: -1.25 is
  // day -1 at 06:00 and -1.75 the same day at 18:00. Within a negative day the stored number
  // therefore falls as time advances, and such values cannot be compared or subtracted directly.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 0.0},
      {{1899, 12, 31, 12, 0, 0}, 1.5},
      {{1899, 12, 29, 6, 0, 0}, -1.25},
      {{1899, 12, 29, 18, 0, 0}, -1.75},
      {{2024, 1, 4, 0, 0, 0}, 45295.0},
      // N + s / 86400, each step rounded to nearest.
      {{2024, 1, 1, 12, 34, 56}, 45292.0 + 45296.0 / 86400.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.in.year));
    // Compares bits so that a different order of rounding shows up, and so that midnight of day 0
    // must be 0.0 and not -0.0.
    EXPECT_EQ(BitsOf(ValidAt(c.in).date), BitsOf(c.date));
  }
  // The same moment as a decimal literal, which does not rely on the arithmetic of the table.
  EXPECT_EQ(ValidAt({2024, 1, 1, 12, 34, 56}).date, 45292.52425925926);
}

// Decoding rounds to the nearest second: values a few units of the last
// place off a whole second still read as that second.
TEST(TimeGetters, DecodeRoundsToTheNearestSecond) {
  struct Case {
    const char* name;
    double date;
    Moment fields;
  };
  // Noon of 1 January 2024. Neighbouring doubles are about 0.6 microseconds apart here, so
  // nextafter gives an error far smaller than a second.
  const double noon = 45292.5;
  const double oneSecond = 1.0 / 86400.0;
  // Rounding may carry into the next day, and across the turn at day 0: the stored value just
  // above -2.0 is day -1 at nearly 24:00 and reads as 30 December 00:00. A carry beyond the end of
  // 9999 leaves the calendar and gives no moment. NaN and the infinities must be turned away
  // before a conversion to an integer, which would be undefined for them.
  const Case cases[] = {
      {"just below noon", std::nextafter(noon, 0.0), {2024, 1, 1, 12, 0, 0}},
      {"just above noon", std::nextafter(noon, 1e9), {2024, 1, 1, 12, 0, 0}},
      {"0.4 s after noon", noon + 0.4 * oneSecond, {2024, 1, 1, 12, 0, 0}},
      {"0.6 s after noon", noon + 0.6 * oneSecond, {2024, 1, 1, 12, 0, 1}},
      {"just below midnight rounds to the next day",
       std::nextafter(45293.0, 0.0),
       {2024, 1, 2, 0, 0, 0}},
      {"below zero: 29 Dec 1899, nearly 24:00",
       -1.0 - (1.0 - 0.1 * oneSecond),
       {1899, 12, 30, 0, 0, 0}},
      {"-0.25 is day 0 at 06:00, as 0.25 is", -0.25, {1899, 12, 30, 6, 0, 0}},
      {"last second of 9999",
       2958465.0 + 86399.0 / 86400.0,
       {9999, 12, 31, 23, 59, 59}},
      {"rounding past the end of 9999", 2958466.0 - 0.1 * oneSecond, kNoMoment},
      {"day after 9999-12-31", 2958466.0, kNoMoment},
      {"before year 100", -657435.0, kNoMoment},
      {"first day of year 100", -657434.0, {100, 1, 1, 0, 0, 0}},
      {"NaN", std::numeric_limits<double>::quiet_NaN(), kNoMoment},
      {"infinity", std::numeric_limits<double>::infinity(), kNoMoment},
      {"-infinity", -std::numeric_limits<double>::infinity(), kNoMoment},
      {"huge", 1e300, kNoMoment},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // RawDate stores the number without going through FromParts, which makes it possible to test
    // values that no calendar moment encodes.
    EXPECT_EQ(FieldsOf(RawDate(c.date)), c.fields);
  }
  // The status alone decides for an Invalid value.
  EXPECT_EQ(FieldsOf(RawDate(45292.5, DateStatus::Invalid)), kNoMoment);
}

TEST(TimeGetters, DayOfWeekCountsFromSunday) {
  struct Case {
    Moment date;
    int32_t dayOfWeek;  // 0 = Sunday
  };
  // Day 0 was a Saturday, 6. For days before it the remainder needs care: year 100 begins on day
  // -657434, and (-657434 + 6) % 7 is -2 in C++, where the expected weekday is 5.
  const Case cases[] = {
      {{1899, 12, 30, 0, 0, 0}, 6},    {{1899, 12, 29, 23, 0, 0}, 5},
      {{1899, 12, 24, 0, 0, 0}, 0},    {{1970, 1, 1, 0, 0, 0}, 4},
      {{2000, 2, 29, 0, 0, 0}, 2},     {{2024, 1, 7, 12, 0, 0}, 0},
      {{1600, 2, 29, 18, 30, 1}, 2},   {{100, 1, 1, 0, 0, 0}, 5},
      {{9999, 12, 31, 23, 59, 59}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date.year);
    const TargetTime t = FromParts(c.date.year, c.date.month, c.date.day,
                                   c.date.hour, c.date.minute, c.date.second);
    EXPECT_EQ(DayOfWeekOf(t), c.dayOfWeek);
  }
  // An Invalid value has no weekday, although the 0.0 it holds would name a Saturday.
  EXPECT_EQ(DayOfWeekOf(FromParts(2024, 2, 30, 0, 0, 0)), -1);
}

TEST(TimeLinearDays, MapsTheSignedFractionToGrowingDays) {
  struct Case {
    double stored, linear;
  };
  // The linear form adds the fraction to the day, so it grows with time: stored -1.25 is day -1
  // plus 0.25, which is -0.75. Whole days and values above zero are the same in both forms.
  const Case cases[] = {
      {-1.25, -0.75}, {-1.75, -0.25}, {-1.0, -1.0}, {-2.5, -1.5},
      {0.25, 0.25},   {1.5, 1.5},     {0.0, 0.0},   {-657434.0, -657434.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    EXPECT_EQ(ToLinearDays(c.stored), c.linear);
    // The reverse direction must restore the stored value exactly; the fractions chosen are exact
    // in binary, so no tolerance is needed.
    EXPECT_EQ(FromLinearDays(c.linear), c.stored);
  }
  // Less than half a second below zero passes through both ways.
  const double slightlyNegative = -kHalfSecond / 2;
  EXPECT_EQ(ToLinearDays(slightlyNegative), slightlyNegative);
  EXPECT_EQ(FromLinearDays(slightlyNegative), slightlyNegative);
  // At the threshold itself the value is already read as day 0 plus a fraction, so its sign turns
  // positive. There is no check of the way back, since a positive linear value maps to a positive
  // stored one.
  EXPECT_EQ(ToLinearDays(-kHalfSecond), kHalfSecond);
}

TEST(TimeAddDays, MovesByCalendarDaysKeepingTheSecond) {
  struct Case {
    const char* name;
    TargetTime from;
    double days;
    double date;  // expected stored value, or NaN to skip
    Moment fields;
  };
  // NaN cannot be an expected date, so it is free to mean "not checked". It is unequal to itself,
  // so the loop has to ask isnan and not compare with ==.
  const double skip = std::numeric_limits<double>::quiet_NaN();
  // The sum is taken in linear days. Stored -1.25 is linear -0.75, and one day later is 0.25,
  // 06:00 on day 0. Half a day later is -0.25, stored as -1.75. Adding to the stored number
  // directly would give -0.25 and -0.75, which are other moments.
  const Case cases[] = {
      {"default target: three days on",
       ValidAt({2024, 1, 1, 12, 34, 56}),
       3.0,
       skip,
       {2024, 1, 4, 12, 34, 56}},
      {"across day 0 forward",
       RawDate(-1.25),
       1.0,
       0.25,
       {1899, 12, 30, 6, 0, 0}},
      {"across day 0 back",
       RawDate(0.25),
       -1.0,
       -1.25,
       {1899, 12, 29, 6, 0, 0}},
      {"half a day below zero",
       RawDate(-1.25),
       0.5,
       -1.75,
       {1899, 12, 29, 18, 0, 0}},
      {"into a leap day",
       ValidAt({2024, 2, 28, 23, 59, 59}),
       1.0,
       skip,
       {2024, 2, 29, 23, 59, 59}},
      {"an Invalid value becomes Valid",
       RawDate(0.0, DateStatus::Invalid),
       3.0,
       3.0,
       {1900, 1, 2, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetTime t = AddDays(c.from, c.days);
    // Expected for every row, the Invalid start included: the status of the start is not passed
    // on, and its 0.0 counts as day 0.
    EXPECT_EQ(t.status, DateStatus::Valid);
    if (!std::isnan(c.date)) {
      EXPECT_EQ(t.date, c.date);
    }
    EXPECT_EQ(FieldsOf(t), c.fields);
  }
}

TEST(TimeDifference, SubtractsLinearDaysAndMarksHugeSpans) {
  // In linear days this is -0.25 - (-0.75) = 0.5. The stored numbers would give -0.5, a span of
  // the wrong sign.
  const TimeSpan below = Difference(RawDate(-1.75), RawDate(-1.25));
  EXPECT_EQ(below.days, 0.5);
  EXPECT_EQ(below.status, DateStatus::Valid);

  // The stored -1.75 is linear -0.25, so the two moments on either side of day 0 are 0.25 + 0.25 =
  // 0.5 apart, not 2.
  const TimeSpan across = Difference(RawDate(0.25), RawDate(-1.75));
  EXPECT_EQ(across.days, 0.5);

  // Statuses of the arguments are not consulted.
  EXPECT_EQ(Difference(RawDate(2.0, DateStatus::Invalid), RawDate(1.0)).status,
            DateStatus::Valid);

  // The limit itself still counts as Valid.
  EXPECT_EQ(Difference(RawDate(kMaxSpanDays), RawDate(0.0)).status,
            DateStatus::Valid);
  const TimeSpan tooLong =
      Difference(RawDate(kMaxSpanDays + 1.0), RawDate(0.0));
  EXPECT_EQ(tooLong.status, DateStatus::Invalid);
  // The length is kept when the span is marked Invalid, so a caller has to look at the status to
  // notice.
  EXPECT_EQ(tooLong.days, kMaxSpanDays + 1.0);
  // The limit applies to the size of the span, so a negative one that is too long is marked as
  // well.
  EXPECT_EQ(Difference(RawDate(0.0), RawDate(kMaxSpanDays + 1.0)).status,
            DateStatus::Invalid);
  // The whole calendar is a few days longer than the longest Valid span.
  EXPECT_EQ(Difference(ValidAt({9999, 12, 31, 23, 59, 59}),
                       ValidAt({100, 1, 1, 0, 0, 0}))
                .status,
            DateStatus::Invalid);
}

TEST(TimeCombine, TakesTheDateOfOneAndTheTimeOfTheOther) {
  // The two arguments differ in all six fields, so a field taken from the wrong one shows up.
  const TargetTime combined = CombineDateAndTime(
      ValidAt({2025, 12, 31, 8, 9, 10}), ValidAt({1999, 1, 2, 23, 58, 57}));
  EXPECT_EQ(combined.status, DateStatus::Valid);
  EXPECT_EQ(FieldsOf(combined), (Moment{2025, 12, 31, 23, 58, 57}));

  const TargetTime invalid = RawDate(45292.5, DateStatus::Invalid);
  // The Invalid value holds a number that is a real moment, so the result can be Invalid only
  // because the status was consulted. Either argument is enough to cause it.
  EXPECT_EQ(CombineDateAndTime(invalid, ValidAt({2024, 1, 1, 1, 2, 3})).status,
            DateStatus::Invalid);
  EXPECT_EQ(CombineDateAndTime(ValidAt({2024, 1, 1, 1, 2, 3}), invalid).status,
            DateStatus::Invalid);
}

// The worked example and the edge cases of the time left, as one table.
TEST(TimeComputeRemaining, WorkedExampleAndEdgeCases) {
  struct Case {
    const char* name;
    TargetTime target;
    TargetTime now;
    RemainingParts expected;
  };
  const TargetTime noon = ValidAt({2024, 1, 1, 12, 34, 56});
  // From 1 January 12:34:56 to 4 January 00:00:00 are 2 days and 11:25:04. Once the target has
  // passed, the parts are cut toward zero and share the sign: 90 seconds late is -1 minute and -30
  // seconds. Statuses do not stop the calculation: an Invalid target counts as day 0, so the time
  // left is minus the whole of now, 45292 days and 12:34:56.
  const Case cases[] = {
      {"worked example", ValidAt({2024, 1, 4, 0, 0, 0}), noon, {2, 11, 25, 4}},
      {"now equals the target", noon, noon, {0, 0, 0, 0}},
      {"one second before",
       ValidAt({2024, 1, 1, 12, 34, 57}),
       noon,
       {0, 0, 0, 1}},
      {"one second after",
       ValidAt({2024, 1, 1, 12, 34, 55}),
       noon,
       {0, 0, 0, -1}},
      {"90 seconds after",
       ValidAt({2024, 1, 1, 12, 33, 26}),
       noon,
       {0, 0, -1, -30}},
      {"passed by 1.5 days",
       ValidAt({2023, 12, 31, 0, 34, 56}),
       noon,
       {-1, -12, 0, 0}},
      {"last moment of 9999",
       ValidAt({9999, 12, 31, 23, 59, 59}),
       ValidAt({2024, 1, 1, 0, 0, 0}),
       {2913173, 23, 59, 59}},
      {"first moment of year 100",
       ValidAt({100, 1, 1, 0, 0, 0}),
       ValidAt({2024, 1, 1, 0, 0, 0}),
       {-702726, 0, 0, 0}},
      {"Invalid target holding 0.0",
       FromParts(2024, 2, 30, 0, 0, 0),
       noon,
       {-45292, -12, -34, -56}},
      {"clock before 1970: Now is Invalid 0.0",
       ValidAt({2024, 1, 4, 0, 0, 0}),
       RawDate(0.0, DateStatus::Invalid),
       {45295, 0, 0, 0}},
      {"both before day 0", RawDate(-1.25), RawDate(-1.75), {0, -12, 0, 0}},
      {"across day 0", RawDate(0.25), RawDate(-1.75), {0, 12, 0, 0}},
      {"a day and a second",
       ValidAt({2024, 1, 2, 12, 34, 57}),
       noon,
       {1, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ComputeRemaining(c.target, c.now), c.expected);
  }
}

TEST(TimeFormatValue, PadsToTwoCharactersBetweenTwoSpaces) {
  struct Case {
    int32_t value;
    const wchar_t* text;
  };
  // The minus sign counts toward the two characters, so -1 gets no zero and becomes " -1 ", while
  // 7 becomes " 07 ". Longer numbers are not cut. The lowest int is included because its size does
  // not fit in 32 bits, so it cannot be formatted by negating it first.
  const Case cases[] = {
      {0, L" 00 "},
      {7, L" 07 "},
      {59, L" 59 "},
      {-1, L" -1 "},
      {-12, L" -12 "},
      {365, L" 365 "},
      {-702726, L" -702726 "},
      {2913173, L" 2913173 "},
      {std::numeric_limits<int32_t>::min(), L" -2147483648 "},
  };
  for (const Case& c : cases) {
    // The number is added to the failure message because the rows have no names.
    EXPECT_EQ(FormatValue(c.value), std::wstring(c.text)) << c.value;
  }
}

}  // namespace
