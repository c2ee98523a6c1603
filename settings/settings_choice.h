// What the settings dialog edits: the target's date and time of day, and
// the font and text colour of the display window that opened it.
#pragma once

#include <windows.h>

#include "time/target_time.h"

namespace settings {

struct SettingsChoice {
  LOGFONTW font = {};
  COLORREF textColour = 0;
  TargetTime datePart;  // only its year, month and day are used
  TargetTime timePart;  // only its time of day is used
};

}  // namespace settings
