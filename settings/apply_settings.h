// What a confirmed settings dialog changes: the shared target and T.dat for
// every display window, and the font, colour, size and settings file of the
// window that opened it. Kept apart from the dialog so that it runs without
// any dialog on screen.
#pragma once

#include <windows.h>

#include "time/target_time.h"

class CHorixDlg;

namespace settings {

// The dialog's values when it was confirmed.
struct ConfirmedSettings {
  LOGFONTW logFont = {};
  COLORREF textColour = 0;
  TargetTime datePart;  // only its date is used
  TargetTime timePart;  // only its time of day is used
};

// The text colour a window takes for `chosen`: the colour key (white) would
// make the digits transparent, so it becomes 0xFEFEFE; any other colour is
// used as chosen.
COLORREF TextColourFor(COLORREF chosen);

// Stores the new target for all windows and writes it to T.dat, then
// restyles, re-renders, saves and repaints `window`. A failed write of
// T.dat or of the settings file is reported with the application's message
// boxes, owned by `window`, and the remaining steps still run.
void ApplySettings(CHorixDlg& window, const ConfirmedSettings& confirmed);

}  // namespace settings
