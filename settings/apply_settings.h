// What a confirmed settings dialog changes: the shared target and T.dat for
// every display window, and the font, colour, size and settings file of the
// window that opened it. Kept apart from the dialog so that it runs without
// any dialog on screen.
#pragma once

#include <windows.h>

#include <string>

#include "settings/settings_choice.h"

class DisplayWindow;
class SharedTarget;

namespace settings {

// The text colour a window takes for `chosen`: the colour key (white) would
// make the digits transparent, so it becomes 0xFEFEFE; any other colour is
// used as chosen.
COLORREF TextColourFor(COLORREF chosen);

// Stores the new target in `target`, which every window reads, and writes it
// to T.dat at `targetPath`, then gives `window` the chosen style
// (DisplayWindow::ApplyStyle). A target that only stood in for an unreadable
// T.dat, which the pickers gave back unchanged, is neither stored nor
// written. A failed write of T.dat or of the settings file is reported with
// the application's message boxes, owned by `window`, and the remaining
// steps still run.
void ApplySettings(DisplayWindow& window, SharedTarget& target,
                   const std::wstring& targetPath,
                   const SettingsChoice& chosen);

}  // namespace settings
