/*
 * Reads and drives real windows through the messages and calls of the Windows API, and teaches
 * gtest to compare and print three of its structures. Posted keys wait for a message loop, while
 * clicks and picker values are sent and handled before the call returns.
 */
#include "tests/win/test_windows.h"

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>

namespace win_test {

std::wstring ClassOf(HWND window) {
  wchar_t name[256] = {};
  // A failed call leaves the zeroed buffer, and so an empty string.
  GetClassNameW(window, name, 256);
  return name;
}

std::wstring TextOf(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

void PostKey(HWND control, WPARAM key) {
  PostMessageW(control, WM_KEYDOWN, key, 1);
  // Bits 30 and 31 say that the key was down and is now released; the low 1 is the repeat count.
  PostMessageW(control, WM_KEYUP, key, 0xC0000001);
}

void Press(HWND dialog, int id) {
  SendMessageW(GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

namespace {

struct OwnedSearch {
  HWND owner;
  std::vector<HWND> found;
};

BOOL CALLBACK CollectOwnedOnScreen(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<OwnedSearch*>(search);
  // GW_OWNER gives the direct owner only, so a box owned by an owned dialog is not collected.
  if (window != s->owner && GetWindow(window, GW_OWNER) == s->owner &&
      IsWindowVisible(window)) {
    s->found.push_back(window);
  }
  // FALSE would end the enumeration at this window.
  return TRUE;
}

}  // namespace

std::vector<HWND> OwnedOnScreen(HWND owner) {
  OwnedSearch search{owner, {}};
  // Sees only the calling thread's windows, so call it on the thread that made them. The callback
  // runs before this returns, so the local search may be passed by address.
  EnumThreadWindows(GetCurrentThreadId(), &CollectOwnedOnScreen,
                    reinterpret_cast<LPARAM>(&search));
  return search.found;
}

SYSTEMTIME PickerValue(HWND picker) {
  SYSTEMTIME st = {};
  EXPECT_EQ(
      SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)),
      GDT_VALID);
  return st;
}

void SetPickerValue(HWND picker, SYSTEMTIME st) {
  // ASSERT_TRUE leaves only this function; the calling test goes on.
  ASSERT_TRUE(SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID,
                           reinterpret_cast<LPARAM>(&st)));
}

OwnerWindow::OwnerWindow(const RECT& r, bool shown) {
  // Registered once per process, at the first OwnerWindow: registering the same class name again
  // would fail.
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = DefWindowProcW;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HorixTestOwner";
    return RegisterClassW(&wc);
  }();
  // CreateWindowExW takes a size, not a far corner: (100, 50, 400, 250) becomes 300 x 200 at (100,
  // 50).
  hwnd_ = CreateWindowExW(shown ? WS_EX_TOPMOST : 0, MAKEINTATOM(cls), L"owner",
                          WS_POPUP | (shown ? WS_VISIBLE : 0), r.left, r.top,
                          r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                          GetModuleHandleW(nullptr), nullptr);
}

OwnerWindow::~OwnerWindow() { DestroyWindow(hwnd_); }

RECT WindowRectOf(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

SIZE SizeOf(const RECT& r) { return {r.right - r.left, r.bottom - r.top}; }

}  // namespace win_test

// These operators and the PrintTo functions stay outside the namespace: gtest finds them by
// argument lookup, in the global namespace where the structures are declared.
bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right &&
         a.bottom == b.bottom;
}

bool operator==(const SIZE& a, const SIZE& b) {
  return a.cx == b.cx && a.cy == b.cy;
}

bool operator==(const LOGFONTW& a, const LOGFONTW& b) {
  // Compares all of lfFaceName, so characters after the terminating null count too.
  return std::memcmp(&a, &b, sizeof a) == 0;
}

void PrintTo(const RECT& r, std::ostream* os) {
  *os << "(" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom
      << ")";
}

void PrintTo(const SIZE& s, std::ostream* os) { *os << s.cx << " x " << s.cy; }

void PrintTo(const LOGFONTW& lf, std::ostream* os) {
  *os << "{h " << lf.lfHeight << " w " << lf.lfWidth << " esc "
      << lf.lfEscapement << " or " << lf.lfOrientation << " wt " << lf.lfWeight
      << " i/u/s " << int(lf.lfItalic) << int(lf.lfUnderline)
      << int(lf.lfStrikeOut) << " cs " << int(lf.lfCharSet) << " op "
      << int(lf.lfOutPrecision) << " cp " << int(lf.lfClipPrecision) << " q "
      << int(lf.lfQuality) << " pf " << int(lf.lfPitchAndFamily) << " face";
  // Stops at the null or at the array's end; a face name "Ab" prints as U+41 U+62.
  for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) {
    *os << " U+" << std::hex << unsigned(lf.lfFaceName[i]) << std::dec;
  }
  *os << "}";
}
