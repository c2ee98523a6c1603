// The calendar operations on arbitrary numbers: any six calendar numbers
// into FromParts, any doubles (NaN, infinities and huge values included)
// into the getters, AddDays, Difference and ComputeRemaining. Nothing may
// crash or run into undefined behaviour, and the getters keep to their
// ranges.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "time/calendar.h"
#include "time/remaining.h"
#include "time/target_time.h"

namespace {

void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

bool InRange(int32_t v, int32_t lo, int32_t hi) {
  return v == -1 || (v >= lo && v <= hi);
}

void CheckGetters(const TargetTime& t) {
  const int32_t year = YearOf(t);
  Check(InRange(year, 100, 9999), "year");
  Check(InRange(MonthOf(t), 1, 12), "month");
  Check(InRange(DayOf(t), 1, 31), "day");
  Check(InRange(HourOf(t), 0, 23), "hour");
  Check(InRange(MinuteOf(t), 0, 59), "minute");
  Check(InRange(SecondOf(t), 0, 59), "second");
  Check((year == -1) == (MonthOf(t) == -1), "all getters fail together");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // 6 ints, then 3 doubles; missing bytes read as zero.
  uint8_t buffer[6 * 4 + 3 * 8] = {};
  std::memcpy(buffer, data, size < sizeof buffer ? size : sizeof buffer);
  int32_t parts[6];
  double values[3];
  std::memcpy(parts, buffer, sizeof parts);
  std::memcpy(values, buffer + sizeof parts, sizeof values);

  const TargetTime made =
      FromParts(parts[0], parts[1], parts[2], parts[3], parts[4], parts[5]);
  if (made.status == DateStatus::Valid) {
    Check(YearOf(made) == static_cast<uint16_t>(parts[0]) &&
              MonthOf(made) == static_cast<uint16_t>(parts[1]) &&
              DayOf(made) == static_cast<uint16_t>(parts[2]) &&
              HourOf(made) == static_cast<uint16_t>(parts[3]) &&
              MinuteOf(made) == static_cast<uint16_t>(parts[4]) &&
              SecondOf(made) == static_cast<uint16_t>(parts[5]),
          "a Valid moment reads back its numbers");
    Check(time_model::FromLinearDays(time_model::ToLinearDays(made.date)) ==
              made.date,
          "linear days round trip");
  } else {
    Check(made.date == 0.0 && YearOf(made) == -1, "rejected: 0.0 and -1");
  }

  TargetTime a;
  a.date = values[0];
  TargetTime b;
  b.date = values[1];
  CheckGetters(a);
  CheckGetters(AddDays(a, values[2]));
  const TimeSpan span = Difference(a, b);
  if (std::isfinite(span.days) && std::fabs(span.days) <= kMaxSpanDays) {
    Check(span.status == DateStatus::Valid, "short spans are Valid");
  } else if (!std::isnan(span.days)) {
    Check(span.status == DateStatus::Invalid, "long spans are Invalid");
  }
  const RemainingParts left = ComputeRemaining(a, made);
  Check(left.hours > -24 && left.hours < 24, "hours within a day");
  Check(left.minutes > -60 && left.minutes < 60, "minutes within an hour");
  Check(left.seconds > -60 && left.seconds < 60, "seconds within a minute");
  Check(FormatValue(left.days).size() >= 4, "formatted with its spaces");
  return 0;
}
