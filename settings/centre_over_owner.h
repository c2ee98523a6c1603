// Places a dialog centred over its owner window and inside the work area of
// the owner's monitor.
#pragma once

#include <windows.h>

namespace settings {

// Top-left corner for a window of rectangle `window` centred over `centre`,
// then moved as little as needed to lie within `workArea` (left and top win
// when the window is larger than the work area).
POINT CentredPosition(const RECT& window, const RECT& centre,
                      const RECT& workArea);

// Centres `dialog` over its owner, inside the owner monitor's work area.
// Without a visible owner it is centred in the work area of its own monitor.
void CentreOverOwner(HWND dialog);

}  // namespace settings
