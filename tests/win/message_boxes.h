// The message boxes the code under test shows: found on screen, read,
// recorded and answered as a user would (RecordedBoxes).
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace win_test {

// One message box as the system shows it.
struct Box {
  HWND owner;
  std::wstring text;
  std::wstring caption;
  // Read from the box: MB_OK when OK is its only button, with MB_ICONWARNING
  // (or another MB_ICON... value) when its icon is that system icon, the
  // shared one LoadIconW gives, or one with its image. Other buttons or an
  // icon of its own give kUnknownButtons or kUnknownIcon.
  UINT type;
  std::wstring note;  // what the annotation said as the box came
};
inline constexpr UINT kUnknownButtons = 0x0000000F;
inline constexpr UINT kUnknownIcon = 0x000000F0;

// Whether `window` is a message box: a window of the system's dialog class
// "#32770" holding the text control 0xFFFF that MessageBoxW gives every
// box, on Windows as under Wine.
bool IsMessageBox(HWND window);
// A message box of this process that is on screen; null when there is none.
HWND MessageBoxOnScreen();

// The texts of the boxes owned by `owner`, in order; checks on the way that
// each is an application message box (its caption, OK only, warning icon).
std::vector<std::wstring> TextsOwnedBy(const std::vector<Box>& boxes,
                                       HWND owner);

// While it lives, a thread of its own finds every message box this process
// shows (a window of the system's dialog class "#32770" holding the text
// control 0xFFFF that MessageBoxW gives every box, on Windows as under
// Wine), records it and answers it with OK as a user would, one box at a
// time. A box is recorded before it is answered, so once the code that
// showed it has returned, its record is there. Other dialogs (the settings
// dialog, the choosers) are left alone.
class RecordedBoxes {
 public:
  RecordedBoxes();
  // Waits until no box of the process is open, then stops watching.
  ~RecordedBoxes();
  RecordedBoxes(const RecordedBoxes&) = delete;
  RecordedBoxes& operator=(const RecordedBoxes&) = delete;

  std::vector<Box> Take();
  // While set, `note` is called as each box that the calling thread shows
  // comes up, on that thread (inside the box's own message loop), to note
  // the state the box came in; null ends it, on the same thread.
  static void Annotate(std::function<std::wstring()> note);

 private:
  static DWORD WINAPI Run(void* self);
  void Watch();

  HANDLE stop_ = nullptr;
  HANDLE thread_ = nullptr;
  static std::mutex mutex_;
  static std::vector<Box> boxes_;
};

}  // namespace win_test
