// The floor the benchmark measures Horix against: the cheapest program that
// does Horix's job in Horix's design. The same manifest (themed common
// controls, DPI aware), InitCommonControlsEx, four user-interface threads,
// each running a modal dialog made from a template like the display
// window's (borderless, topmost, layered, its white background keyed out),
// with a 100 ms timer that reads the clock and draws its number again only
// when the number has changed. The first number is drawn before the window
// is first shown. Escape closes a window; the process ends when all four
// have closed.
//
// The number is the days, hours, minutes or seconds left until a target
// given on the command line as seconds since 1970 (UTC); without one, three
// days from the start. The windows stand in a row at y = 600 so that they
// never cover the first-run places of Horix's own windows (y = 100) while
// both run side by side.
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>

#include "floor_resource.h"

namespace {

constexpr COLORREF kKeyColour = RGB(255, 255, 255);
constexpr COLORREF kTextColour = RGB(255, 0, 0);
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTickMilliseconds = 100;
constexpr int kThreadCount = 4;

// 100-nanosecond intervals from 1601 to 1970, and per second.
constexpr long long kFileTimeOfUnixEpoch = 116444736000000000LL;
constexpr long long kFileTimePerSecond = 10000000LL;

long long g_target = 0;  // seconds since 1970, UTC

enum class Unit { Days, Hours, Minutes, Seconds };

struct Window {
  Unit unit;
  int left;
  HFONT font = nullptr;
  int number = 0;
  bool drawn = false;
  wchar_t text[16] = {};
  int length = 0;
};

long long ClockSeconds() {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const long long ticks =
      static_cast<long long>(
          (static_cast<unsigned long long>(now.dwHighDateTime) << 32) |
          now.dwLowDateTime) -
      kFileTimeOfUnixEpoch;
  return ticks / kFileTimePerSecond;
}

int NumberOf(Unit unit) {
  const long long left = g_target - ClockSeconds();
  switch (unit) {
    case Unit::Days:
      return static_cast<int>(left / 86400);
    case Unit::Hours:
      return static_cast<int>(left % 86400 / 3600);
    case Unit::Minutes:
      return static_cast<int>(left % 3600 / 60);
    case Unit::Seconds:
      break;
  }
  return static_cast<int>(left % 60);
}

// Reads the clock; when the number differs from the one on screen, sizes
// the window to the new text and paints it before returning.
void Update(HWND hwnd, Window& w) {
  const int number = NumberOf(w.unit);
  if (w.drawn && number == w.number) return;
  w.number = number;
  w.drawn = true;
  w.length = std::swprintf(w.text, 16, L" %02d ", number);
  if (w.length < 0) w.length = 0;
  SIZE size{};
  HDC dc = GetDC(hwnd);
  HGDIOBJ old = SelectObject(dc, w.font);
  GetTextExtentPoint32W(dc, w.text, w.length, &size);
  SelectObject(dc, old);
  ReleaseDC(hwnd, dc);
  SetWindowPos(hwnd, nullptr, 0, 0, size.cx + 5, size.cy,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  InvalidateRect(hwnd, nullptr, FALSE);
  UpdateWindow(hwnd);
}

void Paint(HWND hwnd, const Window& w) {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  RECT client;
  GetClientRect(hwnd, &client);
  SetBkColor(dc, kKeyColour);
  ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &client, nullptr, 0, nullptr);
  HGDIOBJ old = SelectObject(dc, w.font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, kTextColour);
  TextOutW(dc, 0, 0, w.text, w.length);
  SelectObject(dc, old);
  EndPaint(hwnd, &ps);
}

INT_PTR CALLBACK DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto* w = reinterpret_cast<Window*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_INITDIALOG:
      w = reinterpret_cast<Window*>(lp);
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, lp);
      SetWindowPos(hwnd, nullptr, w->left, 600, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      SetLayeredWindowAttributes(hwnd, kKeyColour, 0, LWA_COLORKEY);
      Update(hwnd, *w);  // the window is not shown yet
      SetTimer(hwnd, kTimerId, kTickMilliseconds, nullptr);
      return TRUE;
    case WM_TIMER:
      if (w && wp == kTimerId) Update(hwnd, *w);
      return TRUE;
    case WM_ERASEBKGND:
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, 1);
      return TRUE;
    case WM_PAINT:
      if (!w) return FALSE;
      Paint(hwnd, *w);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(wp) == IDCANCEL) {
        KillTimer(hwnd, kTimerId);
        EndDialog(hwnd, 0);
      }
      return TRUE;
  }
  return FALSE;
}

unsigned long __stdcall RunWindow(void* param) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  auto& w = *static_cast<Window*>(param);
  HDC screen = GetDC(nullptr);
  const int height = -MulDiv(40, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  w.font = CreateFontW(height, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                       DEFAULT_QUALITY, DEFAULT_PITCH, L"黑体");
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_FLOOR_WINDOW),
                  nullptr, DialogProc, reinterpret_cast<LPARAM>(&w));
  if (w.font) DeleteObject(w.font);
  return 0;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR commandLine, int) {
  INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&icc);
  wchar_t* end = nullptr;
  const long long given = std::wcstoll(commandLine, &end, 10);
  g_target = end != commandLine ? given : ClockSeconds() + 3 * 86400;

  Window windows[kThreadCount] = {{Unit::Seconds, 400},
                                  {Unit::Minutes, 300},
                                  {Unit::Hours, 200},
                                  {Unit::Days, 100}};
  HANDLE threads[kThreadCount] = {};
  DWORD started = 0;
  for (Window& w : windows) {
    HANDLE thread = CreateThread(nullptr, 0, RunWindow, &w, 0, nullptr);
    if (thread) threads[started++] = thread;
  }
  if (started > 0) WaitForMultipleObjects(started, threads, TRUE, INFINITE);
  for (DWORD i = 0; i < started; ++i) CloseHandle(threads[i]);
  return 0;
}
