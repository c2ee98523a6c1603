#include "settings/picker_time.h"

#include <commctrl.h>

namespace settings {

bool ToSystemTime(const TargetTime& t, SYSTEMTIME& st) {
  const int32_t year = YearOf(t), month = MonthOf(t), day = DayOf(t);
  const int32_t hour = HourOf(t), minute = MinuteOf(t), second = SecondOf(t);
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

void SetPickerTime(HWND picker, const TargetTime& t) {
  SYSTEMTIME st;
  if (!ToSystemTime(t, st)) return;
  SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID,
               reinterpret_cast<LPARAM>(&st));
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
