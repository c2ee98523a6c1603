/*
 * Computes a dialog's position separately from moving it: CentreOverOwner gathers the rectangles,
 * and CentredPosition does the arithmetic on them alone.
 */
#include "settings/centre_over_owner.h"

namespace settings {

POINT CentredPosition(const RECT& window, const RECT& centre,
                      const RECT& workArea) {
  const LONG width = window.right - window.left;
  const LONG height = window.bottom - window.top;
  LONG x = (centre.left + centre.right) / 2 - width / 2;
  LONG y = (centre.top + centre.bottom) / 2 - height / 2;
  // The left and top checks come last so that they win. A 400-wide window centred on x = 100
  // starts at -100 and is moved to 0 if the work area begins there.
  if (x + width > workArea.right) x = workArea.right - width;
  if (x < workArea.left) x = workArea.left;
  if (y + height > workArea.bottom) y = workArea.bottom - height;
  if (y < workArea.top) y = workArea.top;
  return POINT{x, y};
}

void CentreOverOwner(HWND dialog) {
  HWND owner = GetWindow(dialog, GW_OWNER);
  // A minimised window still counts as visible, so it needs its own test; its rectangle is no
  // useful place to centre on.
  if (owner && (!IsWindowVisible(owner) || IsIconic(owner))) owner = nullptr;

  MONITORINFO monitor = {};
  monitor.cbSize = sizeof(monitor);
  GetMonitorInfoW(
      MonitorFromWindow(owner ? owner : dialog, MONITOR_DEFAULTTONEAREST),
      &monitor);

  RECT window;
  GetWindowRect(dialog, &window);
  RECT centre = monitor.rcWork;
  if (owner) GetWindowRect(owner, &centre);

  const POINT at = CentredPosition(window, centre, monitor.rcWork);
  SetWindowPos(dialog, nullptr, at.x, at.y, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace settings
