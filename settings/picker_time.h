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
// one the picker refuses) leaves the picker as it is: showing now.
void SetPickerTime(HWND picker, const TargetTime& t);

// The picker's full date and time; Invalid if the picker holds none.
TargetTime GetPickerTime(HWND picker);

}  // namespace settings
