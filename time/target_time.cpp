/*
 * Builds, decodes and shifts TargetTime values, each a date held as a double with a status.
 * FromParts checks and encodes six fields, and the getters decode them again on every call, giving
 * -1 when that fails. AddDays and Difference convert to linear days first and work from the date
 * alone, without consulting the status of their arguments.
 */
#include "time/target_time.h"

#include "time/calendar.h"

using time_model::CalendarFields;

namespace {

// The date a rejected FromParts result holds: day 0, 30 December 1899 00:00,
// the value the settings dialog starts from. Fixed, so that the display
// windows stay steady on an invalid target.
constexpr double kRejectedDate = 0.0;

// Runs the decoder for one getter; each getter decodes on its own.
bool Decode(const TargetTime& t, CalendarFields* out) {
  if (t.status != DateStatus::Valid) return false;
  return time_model::DecodeCalendar(t.date, out);
}

}  // namespace

TargetTime FromParts(int32_t year, int32_t month, int32_t day, int32_t hour,
                     int32_t minute, int32_t second) {
  // Narrowing comes before the check, so the check sees only the low 16 bits: 67560 is taken as
  // the year 2024.
  CalendarFields f;
  f.year = static_cast<uint16_t>(year);
  f.month = static_cast<uint16_t>(month);
  f.day = static_cast<uint16_t>(day);
  f.hour = static_cast<uint16_t>(hour);
  f.minute = static_cast<uint16_t>(minute);
  f.second = static_cast<uint16_t>(second);
  TargetTime result;
  if (time_model::IsCalendarMoment(f)) {
    result.date = time_model::EncodeCalendar(f);
    result.status = DateStatus::Valid;
  } else {
    result.date = kRejectedDate;
    result.status = DateStatus::Invalid;
  }
  return result;
}

int32_t YearOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.year : -1;
}

int32_t MonthOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.month : -1;
}

int32_t DayOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.day : -1;
}

int32_t HourOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.hour : -1;
}

int32_t MinuteOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.minute : -1;
}

int32_t SecondOf(const TargetTime& t) {
  CalendarFields f;
  return Decode(t, &f) ? f.second : -1;
}

int32_t DayOfWeekOf(const TargetTime& t) {
  CalendarFields f;
  if (!Decode(t, &f)) return -1;
  // Day 0, 30 December 1899, was a Saturday.
  const int32_t day = time_model::DayNumberOf(f.year, f.month, f.day);
  // Sunday is 0 and Saturday 6. The remainder takes the sign of a negative day number, hence the
  // second step: day -8 gives -2, then 5, a Friday.
  return ((day + 6) % 7 + 7) % 7;
}

// The result is marked Valid whatever the status of t; an Invalid t counts from the date it holds.
TargetTime AddDays(const TargetTime& t, double days) {
  const double linear = time_model::ToLinearDays(t.date) + days;
  TargetTime result;
  result.date = time_model::FromLinearDays(linear);
  result.status = DateStatus::Valid;
  return result;
}

// The days are stored even when the span is marked Invalid, and a span of exactly kMaxSpanDays
// either way is still Valid.
TimeSpan Difference(const TargetTime& a, const TargetTime& b) {
  TimeSpan span;
  span.days =
      time_model::ToLinearDays(a.date) - time_model::ToLinearDays(b.date);
  span.status = (span.days < -kMaxSpanDays || span.days > kMaxSpanDays)
                    ? DateStatus::Invalid
                    : DateStatus::Valid;
  return span;
}

// Goes through whole fields, so nothing of either value below a second is carried over. An Invalid
// part supplies -1 for its three fields, which FromParts narrows to 65535.
TargetTime CombineDateAndTime(const TargetTime& datePart,
                              const TargetTime& timePart) {
  return FromParts(YearOf(datePart), MonthOf(datePart), DayOf(datePart),
                   HourOf(timePart), MinuteOf(timePart), SecondOf(timePart));
}
