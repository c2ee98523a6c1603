// Exchange of a TargetTime with a date-and-time picker. A picker always
// holds a full date and time, even when it shows only one of the two.
#pragma once

#include <windows.h>

#include "time/target_time.h"

namespace settings {

// The calendar fields of `t`, day of the week included. False when `t` is
// Invalid or cannot be decoded.
bool ToSystemTime(const TargetTime& t, SYSTEMTIME& st);

// FromParts of the six calendar fields; milliseconds and the day of the
// week are ignored.
TargetTime FromSystemTime(const SYSTEMTIME& st);

// Puts the full date and time of `t` into the picker. An Invalid value (or
// one the picker refuses) leaves the picker as it is, showing now, and
// gives false: whether the picker took the value is read back from it.
bool SetPickerTime(HWND picker, const TargetTime& t);

// What the date picker and the time picker show of the target: its date
// and its time of day. Each is given the full moment; a picker that cannot
// hold that (Wine's pickers hold nothing after 9999-12-31 00:00:00) gets
// what it shows on a moment it can hold: the date picker the date at
// midnight, the time picker the time of day on today's date. A date before
// the picker's first one cannot be shown at all: the date picker stays on
// now.
void SetDatePicker(HWND picker, const TargetTime& t);
void SetTimePicker(HWND picker, const TargetTime& t);

// The picker's full date and time; Invalid if the picker holds none.
TargetTime GetPickerTime(HWND picker);

}  // namespace settings
