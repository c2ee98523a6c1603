// The common controls every thread of the program registers before it
// shows a window.
#pragma once

#include <windows.h>

#include <commctrl.h>

inline void InitCommonControls95() {
  INITCOMMONCONTROLSEX icc{};
  icc.dwSize = sizeof(icc);
  icc.dwICC = ICC_WIN95_CLASSES;
  InitCommonControlsEx(&icc);
}
