// Windows as the tests look at them and act on them: class, text, place,
// owner, a button pressed, a key posted; gtest's view of RECT, SIZE and
// LOGFONTW.
#pragma once

#include <windows.h>

#include <ostream>
#include <string>
#include <vector>

namespace win_test {

// A window of the test's own, at `r`, to own a dialog or a box as a display
// window would: on screen and topmost like one, or hidden.
class OwnerWindow {
 public:
  explicit OwnerWindow(const RECT& r, bool shown = true);
  ~OwnerWindow();
  OwnerWindow(const OwnerWindow&) = delete;
  OwnerWindow& operator=(const OwnerWindow&) = delete;
  HWND get() const { return hwnd_; }

 private:
  HWND hwnd_ = nullptr;
};

// The windows' class name, and their text as they give it (WM_GETTEXT).
std::wstring ClassOf(HWND window);
std::wstring TextOf(HWND window);

// Posts a key press to `control` as the user's keyboard would deliver it,
// so that the loop that runs the control's window handles it.
void PostKey(HWND control, WPARAM key);

// Presses the button `id` of `dialog` as a click does (BM_CLICK): returns
// once the dialog has handled it, a modal window it opened (a chooser)
// included.
void Press(HWND dialog, int id);

// The windows of this thread that `owner` owns and that are on screen, in
// Z order, message boxes included.
std::vector<HWND> OwnedOnScreen(HWND owner);

// The value a date-and-time picker holds, expecting it holds one.
SYSTEMTIME PickerValue(HWND picker);
// Gives a date-and-time picker this value, as a user's pick would.
void SetPickerValue(HWND picker, SYSTEMTIME st);

// The rectangle of a window, screen coordinates.
RECT WindowRectOf(HWND hwnd);
SIZE SizeOf(const RECT& r);

}  // namespace win_test

bool operator==(const RECT& a, const RECT& b);
bool operator==(const SIZE& a, const SIZE& b);
bool operator==(const LOGFONTW& a, const LOGFONTW& b);
void PrintTo(const RECT& r, std::ostream* os);
void PrintTo(const SIZE& s, std::ostream* os);
void PrintTo(const LOGFONTW& lf, std::ostream* os);
