// What the settings dialog edits: the target's date and time of day, and
// the font and text colour of the display window that opened it.
#pragma once

#include <windows.h>

#include <optional>

#include "time/target_time.h"

namespace settings {

struct SettingsChoice {
  LOGFONTW font = {};
  COLORREF textColour = 0;
  TargetTime datePart;  // only its year, month and day are used
  TargetTime timePart;  // only its time of day is used
  // The target the dialog started on, when that only stood in for a saved
  // target that could not be read: the pickers left alone give it back,
  // and it is then not written over the saved one.
  std::optional<TargetTime> standIn;
};

}  // namespace settings
