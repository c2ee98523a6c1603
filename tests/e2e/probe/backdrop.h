// A plain window of one colour that covers the screen below every other
// window and records the mouse clicks that reach it. The end-to-end tests
// put it behind the program under test: it is "the desktop" whose colour
// must show around and between the digits, and the window that a click on
// a transparent pixel must reach.
#pragma once

#include <windows.h>

#include <vector>

namespace probe {

struct Click {
  POINT screen;
  UINT message;  // WM_LBUTTONDOWN, WM_RBUTTONDOWN or WM_MBUTTONDOWN
};

class Backdrop {
 public:
  Backdrop();
  Backdrop(const Backdrop&) = delete;
  Backdrop& operator=(const Backdrop&) = delete;
  ~Backdrop();

  // Shows the window, on a thread of its own with its own message loop, and
  // returns its handle, or null.
  HWND Open(COLORREF colour);
  void Close();
  std::vector<Click> Clicks() const;

 private:
  static DWORD WINAPI ThreadMain(void* self);
  static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void RecordClick(HWND hwnd, UINT msg, LPARAM lp);

  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;  // set once the window exists (or failed)
  COLORREF colour_ = 0;
  HWND hwnd_ = nullptr;
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
  std::vector<Click> clicks_;
};

}  // namespace probe
