// What the display window tests share: a program folder of their own, the
// bytes of its files, the message boxes the code under test shows, and a
// display window run for real (modally, on the test's thread) with a test
// body run inside its message loop.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/settings_record.h"
#include "display/time_unit.h"

// The tests' view of a display window's state: the one seam the window
// opens for them.
class DisplayWindowPeer {
 public:
  static COLORREF& TextColour(DisplayWindow& w) { return w.textColour_; }
  static WindowFont& Font(DisplayWindow& w) { return w.font_; }
  static std::wstring& Text(DisplayWindow& w) { return w.text_; }
  static const win::DibImage& Image(const DisplayWindow& w) { return w.image_; }
  // The number currently drawn, none before the first tick.
  static std::optional<int32_t> LastDrawn(const DisplayWindow& w) {
    return w.lastDrawn_;
  }
  static void RenderValue(DisplayWindow& w) { w.RenderValue(); }
  static void SaveWindowSettings(DisplayWindow& w) { w.SaveWindowSettings(); }
};

namespace win_test {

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
  int imageWidth = 0;
  int imageHeight = 0;
  // Pixels of the image in the window's text colour: the number is drawn.
  int textPixels = 0;
  // The number drawn, and whether the window was on screen yet.
  std::optional<int32_t> drawn;
  bool visible = false;
  COLORREF textColour = 0;
  LOGFONTW font{};
  COLORREF layeredKey = 0;
  BYTE layeredAlpha = 0xFF;
  DWORD layeredFlags = 0;
  // Every size the window took while it initialised, in order, a size
  // that repeats the one before left out.
  std::vector<SIZE> sizes;
};

// A display window with a window on the test's side: it notes its state at
// the end of initialisation and then runs the test body inside its own
// message loop, before any tick; closing the window ends the run.
class ProbeWindow : public DisplayWindow {
 public:
  using Body = std::function<void(ProbeWindow&)>;
  ProbeWindow(TimeUnit unit, std::wstring folder, Body body)
      : DisplayWindow(unit, std::move(folder)), body_(std::move(body)) {}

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

 protected:
  BOOL OnInitDialog() override;
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  Body body_;
  InitialState initial_;
  bool ran_ = false;
  bool initialising_ = false;
};

// Runs `body` inside the modal loop of a live display window of `unit`
// (with the program's wiring of the right button left out) whose files live
// in `folder`, once it has drawn its first number; then closes the window.
// Unlike ProbeWindow, the window is a plain DisplayWindow.
class LiveWindow {
 public:
  static void Run(const TempFolder& folder,
                  const std::function<void(DisplayWindow&)>& body,
                  TimeUnit unit = TimeUnit::Seconds);

 private:
  LiveWindow(DisplayWindow* window,
             const std::function<void(DisplayWindow&)>* body)
      : window_(window), body_(body) {}
  static void CALLBACK OnTimer(HWND, UINT, UINT_PTR id, DWORD);

  static thread_local LiveWindow* current_;  // this thread's window
  DisplayWindow* window_;
  const std::function<void(DisplayWindow&)>* body_;
  bool ran_ = false;
};

// Runs run(0) ... run(count - 1) at once, each on a thread of its own (as
// the program runs its four windows), and waits for all of them. Under
// Wine without a window manager every closing window waits a while for the
// X server, so table cases run side by side.
void RunConcurrently(size_t count, const std::function<void(size_t)>& run);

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
