/*
 * Moves target times in and out of date-and-time pickers by way of SYSTEMTIME. Setting a picker is
 * confirmed by reading it back, and the date and time setters use that answer to decide whether to
 * retry with a reduced value. Reading a picker that holds no time yields an Invalid target, not an
 * error.
 */
#include "settings/picker_time.h"

#include <commctrl.h>

#include "time/now.h"

namespace settings {

bool ToSystemTime(const TargetTime& t, SYSTEMTIME& st) {
  const int32_t year = YearOf(t), month = MonthOf(t), day = DayOf(t);
  const int32_t hour = HourOf(t), minute = MinuteOf(t), second = SecondOf(t);
  // A negative part marks a value without calendar fields; cast to WORD, -1 would become 65535.
  // `st` is not touched in this case.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0)
    return false;
  st = SYSTEMTIME{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(day);
  st.wDayOfWeek = static_cast<WORD>(DayOfWeekOf(t));
  st.wHour = static_cast<WORD>(hour);
  st.wMinute = static_cast<WORD>(minute);
  st.wSecond = static_cast<WORD>(second);
  return true;
}

TargetTime FromSystemTime(const SYSTEMTIME& st) {
  return FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                   st.wSecond);
}

bool SetPickerTime(HWND picker, const TargetTime& t) {
  SYSTEMTIME st;
  if (!ToSystemTime(t, st)) return false;
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID,
               reinterpret_cast<LPARAM>(&st));
  // A valid date outside the picker's range is refused, yet reported as
  // taken (Windows does so, and Wine does the same): what the picker holds
  // now tells.
  SYSTEMTIME held = {};
  if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0,
                   reinterpret_cast<LPARAM>(&held)) != GDT_VALID) {
    return false;
  }
  // Milliseconds and day of the week are left out, since a TargetTime is built from the six fields
  // compared here.
  return held.wYear == st.wYear && held.wMonth == st.wMonth &&
         held.wDay == st.wDay && held.wHour == st.wHour &&
         held.wMinute == st.wMinute && held.wSecond == st.wSecond;
}

void SetDatePicker(HWND picker, const TargetTime& t) {
  if (SetPickerTime(picker, t)) return;
  // Dropping the time of day can bring a moment on the picker's last day back into range. If this
  // is refused as well, the picker keeps what it held.
  SetPickerTime(picker, FromParts(YearOf(t), MonthOf(t), DayOf(t), 0, 0, 0));
}

void SetTimePicker(HWND picker, const TargetTime& t) {
  if (SetPickerTime(picker, t)) return;
  // The date is not shown here, so today's stands in for it: 9999-12-31 18:30 becomes today at
  // 18:30.
  const TargetTime today = Now();
  SetPickerTime(picker, FromParts(YearOf(today), MonthOf(today), DayOf(today),
                                  HourOf(t), MinuteOf(t), SecondOf(t)));
}

TargetTime GetPickerTime(HWND picker) {
  SYSTEMTIME st = {};
  if (SendMessageW(picker, DTM_GETSYSTEMTIME, 0,
                   reinterpret_cast<LPARAM>(&st)) != GDT_VALID) {
    return FromParts(0, 0, 0, 0, 0, 0);  // rejected: Invalid
  }
  return FromSystemTime(st);
}

}  // namespace settings
