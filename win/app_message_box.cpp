#include "win/app_message_box.h"

#include "win/module.h"

namespace win {

namespace {

// Whether the box of the current call on this thread came on screen.
thread_local bool boxShown = false;

// Notes the box's own window (the system's dialog class) being shown.
LRESULT CALLBACK NoteShownBox(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (call->message == WM_SHOWWINDOW && call->wParam != FALSE) {
      wchar_t name[8] = {};
      GetClassNameW(call->hwnd, name, 8);
      if (lstrcmpW(name, L"#32770") == 0) boxShown = true;
    }
  }
  return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

void AppMessageBox(HWND owner, const std::wstring& text) {
  // A box that could not be made at all (MessageBoxW then gives 0, or -1
  // under Wine, at once and without showing anything) is tried once more
  // rather than lost: under Wine a box made at the same moment as another
  // thread's first one can fail that way. MessageBoxW also gives 0 for a
  // box that was on screen and ended without its OK (a WM_QUIT in its loop,
  // its window destroyed): the user has seen that one, so it is not shown
  // again. Which of the two it was is what the call left noted; where no
  // note could be taken (the hook was refused), the box is not tried again:
  // a box shown twice is worse than one lost.
  for (int attempt = 0; attempt < 2; ++attempt) {
    boxShown = false;
    const HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, &NoteShownBox, nullptr,
                                         GetCurrentThreadId());
    const int answer = MessageBoxW(
        owner, text.c_str(), ApplicationName().c_str(), MB_OK | MB_ICONWARNING);
    if (!hook) return;  // whether the box was shown cannot be told
    UnhookWindowsHookEx(hook);
    if (answer > 0 || boxShown) return;
  }
}

}  // namespace win
