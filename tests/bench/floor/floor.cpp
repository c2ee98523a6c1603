// The floor the benchmark measures Horix against: the least a program doing
// Horix's job has to do. Four user-interface threads, each with one
// always-on-top layered window whose white background is keyed out, a fixed
// number drawn once in the same default font (40 points, "黑体", red), and a
// 100 ms timer whose handler does nothing. Escape closes a window; the
// process ends when all four have closed.
//
// The windows stand in a row at y = 600 so that they never cover the first-run
// places of Horix's own windows (y = 100) while both run side by side.
#include <windows.h>

namespace {

constexpr wchar_t kClassName[] = L"HorixBaselineWindow";
constexpr COLORREF kKeyColour = RGB(255, 255, 255);
constexpr COLORREF kTextColour = RGB(255, 0, 0);
constexpr wchar_t kText[] = L" 00 ";
constexpr int kTextLength = 4;
constexpr UINT_PTR kTimerId = 1;
constexpr int kThreadCount = 4;
constexpr int kLeft[kThreadCount] = {400, 300, 200, 100};
constexpr int kTop = 600;

class Font {
 public:
  Font() {
    HDC screen = GetDC(nullptr);
    const int height = -MulDiv(40, GetDeviceCaps(screen, LOGPIXELSY), 72);
    ReleaseDC(nullptr, screen);
    font_ = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                        GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                        DEFAULT_QUALITY, DEFAULT_PITCH, L"黑体");
  }
  ~Font() {
    if (font_) DeleteObject(font_);
  }
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;
  HFONT get() const { return font_; }

 private:
  HFONT font_ = nullptr;
};

SIZE MeasureText(HFONT font) {
  SIZE size{};
  HDC screen = GetDC(nullptr);
  HGDIOBJ old = SelectObject(screen, font);
  GetTextExtentPoint32W(screen, kText, kTextLength, &size);
  SelectObject(screen, old);
  ReleaseDC(nullptr, screen);
  return size;
}

void Paint(HWND hwnd, HFONT font) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  SetBkColor(dc, kKeyColour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColour);
  TextOutW(dc, 0, 0, kText, kTextLength);
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_NCCREATE: {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                        reinterpret_cast<LONG_PTR>(create->lpCreateParams));
      break;
    }
    case WM_TIMER:
      return 0;
    case WM_ERASEBKGND:
      return 1;
    case WM_PAINT:
      Paint(hwnd, reinterpret_cast<HFONT>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)));
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_ESCAPE) DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      KillTimer(hwnd, kTimerId);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

DWORD WINAPI RunWindow(void* param) {
  const int left = *static_cast<const int*>(param);
  Font font;
  const SIZE size = MeasureText(font.get());
  HWND hwnd = CreateWindowExW(WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_APPWINDOW,
                              kClassName, L"", WS_POPUP, left, kTop, size.cx + 5,
                              size.cy, nullptr, nullptr, GetModuleHandleW(nullptr),
                              font.get());
  if (!hwnd) return 0;
  SetLayeredWindowAttributes(hwnd, kKeyColour, 0, LWA_COLORKEY);
  ShowWindow(hwnd, SW_SHOWNORMAL);
  SetTimer(hwnd, kTimerId, 100, nullptr);
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursorW(nullptr, IDC_SIZEALL);
  wc.lpszClassName = kClassName;
  if (!RegisterClassExW(&wc)) return 0;

  HANDLE threads[kThreadCount] = {};
  DWORD started = 0;
  for (const int& left : kLeft) {
    HANDLE thread = CreateThread(nullptr, 0, RunWindow, const_cast<int*>(&left), 0, nullptr);
    if (thread) threads[started++] = thread;
  }
  if (started > 0) WaitForMultipleObjects(started, threads, TRUE, INFINITE);
  for (DWORD i = 0; i < started; ++i) CloseHandle(threads[i]);
  return 0;
}
