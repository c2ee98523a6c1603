// Reads the value of a date-and-time picker that lives in another process.
#pragma once

#include <windows.h>

#include <string>

namespace probe {

// One JSON object: "valid" (the picker holds a date and time) and, when it
// does, year, month, day, hour, minute, second. The SYSTEMTIME that
// DTM_GETSYSTEMTIME fills is placed in the picker's own process, since the
// message carries a pointer that the system does not copy between
// processes.
std::string PickerTime(HWND picker);

}  // namespace probe
