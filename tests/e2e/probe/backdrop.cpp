/*
 * Runs a full-screen popup on its own thread and collects the mouse presses that land on it. Open
 * starts the thread and waits on an event until the window exists or has failed; Close posts
 * WM_CLOSE, which ends the message loop, and joins the thread. The click list is written by the
 * window's thread and copied out by callers, so a lock guards it, and it survives Close and a
 * later Open.
 */
#include "tests/e2e/probe/backdrop.h"

namespace probe {

namespace {
constexpr wchar_t kClassName[] = L"HorixProbeBackdrop";
}

Backdrop::Backdrop() : ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

Backdrop::~Backdrop() {
  Close();
  CloseHandle(ready_);
}

// While a backdrop is open, a second call returns the same window and ignores the new colour. The
// colour is stored before the thread starts, so the window thread reads it without the lock.
HWND Backdrop::Open(COLORREF colour) {
  if (thread_) return hwnd_;
  colour_ = colour;
  ResetEvent(ready_);
  thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
  if (!thread_) return nullptr;
  WaitForSingleObject(ready_, INFINITE);
  if (!hwnd_) Close();
  return hwnd_;
}

void Backdrop::Close() {
  if (!thread_) return;
  // Only the thread that created a window may destroy it, so the request is posted and the wait
  // below lets that thread finish.
  if (hwnd_) PostMessageW(hwnd_, WM_CLOSE, 0, 0);
  WaitForSingleObject(thread_, INFINITE);
  CloseHandle(thread_);
  thread_ = nullptr;
  hwnd_ = nullptr;
}

std::vector<Click> Backdrop::Clicks() const {
  AcquireSRWLockShared(&lock_);
  std::vector<Click> copy = clicks_;
  ReleaseSRWLockShared(&lock_);
  return copy;
}

DWORD WINAPI Backdrop::ThreadMain(void* param) {
  auto* self = static_cast<Backdrop*>(param);
  WNDCLASSW wc{};
  wc.lpfnWndProc = WindowProc;
  wc.hInstance = GetModuleHandleW(nullptr);
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = kClassName;
  // On a reopen the class is already registered and this call fails harmlessly; window creation
  // uses the existing class.
  RegisterClassW(&wc);
  // No activation: a click on the backdrop leaves the focus where it is.
  self->hwnd_ = CreateWindowExW(
      WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, kClassName, L"probe backdrop",
      WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
      GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, wc.hInstance, self);
  if (self->hwnd_) {
    SetWindowPos(self->hwnd_, HWND_BOTTOM, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(self->hwnd_);
  }
  SetEvent(self->ready_);
  if (!self->hwnd_) return 1;
  MSG msg;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  return 0;
}

void Backdrop::RecordClick(HWND hwnd, UINT msg, LPARAM lp) {
  // The coordinates are signed 16-bit values: 0xFFFF must become -1, not 65535.
  POINT p{static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp))};
  ClientToScreen(hwnd, &p);
  AcquireSRWLockExclusive(&lock_);
  clicks_.push_back(Click{p, msg});
  ReleaseSRWLockExclusive(&lock_);
}

LRESULT CALLBACK Backdrop::WindowProc(HWND hwnd, UINT msg, WPARAM wp,
                                      LPARAM lp) {
  if (msg == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lp);
    SetWindowLongPtrW(hwnd, GWLP_USERDATA,
                      reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self =
      reinterpret_cast<Backdrop*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND: {
      if (!self) break;
      RECT r;
      GetClientRect(hwnd, &r);
      HBRUSH brush = CreateSolidBrush(self->colour_);
      FillRect(reinterpret_cast<HDC>(wp), &r, brush);
      DeleteObject(brush);
      return 1;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
      if (self) self->RecordClick(hwnd, msg, lp);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      PostQuitMessage(0);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace probe
