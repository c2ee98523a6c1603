// Painting a display window: a plain copy of its image, or its icon while
// minimised.
#include "display/display_window.h"
#include "win/unique_gdi.h"

void DisplayWindow::OnPaint() {
  const win::unique_hdc_paint paint(hwnd());
  if (IsIconic(hwnd())) {
    SendMessageW(hwnd(), WM_ICONERASEBKGND,
                 reinterpret_cast<WPARAM>(paint.get()), 0);
    RECT client;
    GetClientRect(hwnd(), &client);
    const int x = (client.right - GetSystemMetrics(SM_CXICON) + 1) / 2;
    const int y = (client.bottom - GetSystemMetrics(SM_CYICON) + 1) / 2;
    DrawIcon(paint.get(), x, y, icon_);
    return;
  }
  image_.Draw(paint.get(), 0, 0);
}
