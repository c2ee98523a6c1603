// The platform's font and colour choosers as the settings dialog opens
// them. Each returns true and updates its argument only when the user
// confirms; a cancelled chooser, or one that cannot be shown, changes
// nothing.
#pragma once

#include <windows.h>

namespace settings {

// Screen fonts with effects (underline, strike-out), starting from
// `logFont`. The chooser's colour box is shown but not read.
bool ChooseFontFor(HWND owner, LOGFONTW& logFont);

// Starts on `colour`, folded (no custom-colour definition area), with the
// process-wide custom colours.
bool ChooseColourFor(HWND owner, COLORREF& colour);

}  // namespace settings
