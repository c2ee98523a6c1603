// What the display window tests share: a program folder of their own, the
// bytes of its files, the message boxes the code under test shows, a target
// and a clock of the test's own, and a display window run for real
// (modally, on the test's thread) with a test body run inside its message
// loop, seen through what it shows.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/settings_record.h"
#include "display/time_unit.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_time.h"

namespace win_test {

// What a test's display windows count down to and read the time from: a
// target of the test's own and a clock that stands at the moment the test
// sets, never the system's. The number a window shows is then known
// exactly, and changes only when the test moves the clock or the target.
class TestTime {
 public:
  // The clock at 2025-06-15 10:20:30, the target 5.5 days after it (5 days
  // 12:00:00 left): no number is near a change.
  TestTime();
  TestTime(const TestTime&) = delete;
  TestTime& operator=(const TestTime&) = delete;

  SharedTarget& target() { return target_; }
  // A clock that reads now(), on any thread.
  Clock clock();
  TargetTime now() const;
  void SetNow(const TargetTime& now);
  // Moves the clock on by `seconds` (back when negative).
  void Advance(int seconds);
  // The number a window of `unit` shows for the clock and target as they
  // are now.
  int32_t NumberOf(TimeUnit unit) const;

 private:
  mutable std::mutex mutex_;
  TargetTime now_;
  SharedTarget target_;
};

// A fresh, empty folder, removed with the files in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // Ends with a backslash, as the program folder does.
  const std::wstring& path() const { return path_; }
  std::wstring operator/(const std::wstring& name) const {
    return path_ + name;
  }
  // The names of the files and folders in it.
  std::vector<std::wstring> Names() const;

 private:
  std::wstring path_;
};

// The file's bytes; "<missing>" when it does not exist, "<unreadable>" when
// it cannot be opened for another reason.
std::string ReadBytes(const std::wstring& path);
// Replaces the file with exactly these bytes (read-only or not).
void WriteBytes(const std::wstring& path, const std::string& bytes);
std::string RecordBytes(const SettingsRecord& record);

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
  std::vector<std::wstring> TakeTexts();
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

// The state of a display window the moment its initialisation returned.
struct InitialState {
  RECT windowRect{};  // where the window system has it
  // The size of the drawing of the number the window's clock and target
  // gave, in the window's style (see NumberSize): the size the window has
  // once it is fitted to its number.
  SIZE numberSize{};
  bool visible = false;  // whether the window was on screen yet
  COLORREF textColour = 0;  // its style, as Style() gives it
  LOGFONTW font{};
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 0xFF;
  DWORD layeredFlags = 0;
  // Every size the window took while it initialised, in order, a size
  // that repeats the one before left out.
  std::vector<SIZE> sizes;
};

// A display window with a window on the test's side: it reads the test's
// target and clock, notes its state at the end of initialisation and then
// runs the test body inside its own message loop, before any tick; closing
// the window ends the run.
class ProbeWindow : public DisplayWindow {
 public:
  using Body = std::function<void(ProbeWindow&)>;
  ProbeWindow(TimeUnit unit, std::wstring folder, TestTime& time, Body body)
      : DisplayWindow(unit, std::move(folder), time.target(), time.clock()),
        unit_(unit),
        time_(time),
        body_(std::move(body)) {}

  const InitialState& initial() const { return initial_; }

  // Whether the window is closed once the body returns (else the body
  // arranges for it to end).
  bool closeAfterBody = true;
  // What Run() returns when the window is still open after
  // watchdogMilliseconds (INFINITE: no watchdog, for long runs).
  static constexpr INT_PTR kTimedOut = 0x7E57;
  DWORD watchdogMilliseconds = 20000;

  // Runs the window modally on this thread until the body has run; returns
  // the modal result.
  INT_PTR Run();

  // Pumps this thread's messages until `done` holds or `ms` have passed.
  bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
  // Pumps until the window shows the number its clock and target give now,
  // in its style, pixel for pixel (see Shows).
  bool PumpUntilShown(DWORD ms = 5000);
  // That number's text.
  std::wstring ExpectedText() const;

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  const TimeUnit unit_;
  TestTime& time_;
  Body body_;
  InitialState initial_;
  bool ran_ = false;
  bool initialising_ = false;
};

// Runs `body` inside the modal loop of a live display window of `unit`
// (with the program's wiring of the right button left out) whose files live
// in `folder` and which reads `time`, once it shows its first number; then
// closes the window. Unlike ProbeWindow, the window is a plain
// DisplayWindow.
class LiveWindow {
 public:
  static void Run(const TempFolder& folder, TestTime& time,
                  const std::function<void(DisplayWindow&)>& body,
                  TimeUnit unit = TimeUnit::Seconds);

 private:
  LiveWindow(DisplayWindow* window, const std::wstring& text,
             const std::function<void(DisplayWindow&)>* body)
      : window_(window), text_(text), body_(body) {}
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

  static thread_local LiveWindow* current_;  // this thread's window
  DisplayWindow* window_;
  std::wstring text_;  // the first number's text
  const std::function<void(DisplayWindow&)>* body_;
  bool ran_ = false;
};

// Runs run(0) ... run(count - 1) at once, each on a thread of its own (as
// the program runs its four windows), and waits for all of them. Under
// Wine without a window manager every closing window waits a while for the
// X server, so table cases run side by side.
void RunConcurrently(size_t count, const std::function<void(size_t)>& run);

// What a display window shows: its client area as it is painted now,
// copied from its drawing context into `image` (made at the client area's
// size). A window keeps its painted pixels for such a copy (Wine in its
// window surface, Windows with desktop composition in its redirection
// surface), also where other windows cover it; under Wine a window has no
// surface beyond the screen's edges.
void CaptureWindow(HWND window, win::DibImage& image);
// Draws `text` into `image` as a display window draws its number in
// `style`: an image 5 pixels wider than the text's extent, the key colour
// around digits of the text colour.
void DrawNumber(const WindowStyle& style, const std::wstring& text,
                win::DibImage& image);
// The size of that drawing.
SIZE NumberSize(const WindowStyle& style, const std::wstring& text);
// Whether `window` shows exactly that drawing: it has its size and, pixel
// for pixel, its image.
bool Shows(HWND window, const WindowStyle& style, const std::wstring& text);

// The rectangle of a window, screen coordinates.
RECT WindowRectOf(HWND hwnd);
SIZE SizeOf(const RECT& r);

// The LOGFONTW of the default font (40 points of "黑体") at the vertical
// resolution of a memory drawing context, built by hand.
LOGFONTW DefaultLogFont();

// The rectangle a window gets when its settings cannot be read: the client
// area of the primary screen's width and half its height.
RECT DefaultRect();

// The bitmap an image holds, as its drawing context has it selected; null
// when it holds none.
HBITMAP BitmapOf(const win::DibImage& image);
// The colour of one pixel; 0xFFFFFFFF outside the image.
COLORREF PixelAt(const win::DibImage& image, int x, int y);
// Every pixel of the image, row by row from the top.
std::vector<COLORREF> PixelsOf(const win::DibImage& image);
// Counts the pixels of the image that have exactly this colour.
int CountPixels(const win::DibImage& image, COLORREF colour);
// Whether every pixel of columns [x0, x1) is `colour`.
bool ColumnsAre(const win::DibImage& image, int x0, int x1, COLORREF colour);

}  // namespace win_test

bool operator==(const RECT& a, const RECT& b);
bool operator==(const SIZE& a, const SIZE& b);
bool operator==(const LOGFONTW& a, const LOGFONTW& b);
void PrintTo(const RECT& r, std::ostream* os);
void PrintTo(const SIZE& s, std::ostream* os);
void PrintTo(const LOGFONTW& lf, std::ostream* os);
