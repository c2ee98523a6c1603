// What the Windows tests share: a program folder of their own, the bytes
// of its files, the message boxes the code under test shows, the one
// driver of dialogs, a target and a clock of the test's own, a display
// window run for real (modally, on the test's thread) with a test body run
// inside its message loop and seen through what it shows, waits on this
// thread's messages, and the counts of what the process holds.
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
// sets, never the system's, or runs on from it with the system clock when
// the test says so. The number a window shows is then known exactly, and
// changes only when the test moves the clock or the target, or lets it run.
class TestTime {
 public:
  // The clock at 2025-06-15 10:20:30, the target 5.5 days after it (5 days
  // 12:00:00 left): no number is near a change.
  TestTime();
  TestTime(const TestTime&) = delete;
  TestTime& operator=(const TestTime&) = delete;

  SharedTarget& target() { return target_; }
  // A clock that reads Read(), on any thread.
  Clock clock();
  // The clock's reading now: the local time of its second, and its count
  // of milliseconds (that moment's count as if local time were UTC; a
  // window takes only its phase). The first reading after RunFrom starts
  // the clock.
  ClockReading Read();
  // The reading Read() gave last.
  ClockReading LastRead() const;
  // The local time the clock shows now, without starting it.
  TargetTime now() const;
  // Stands in the whole second `now`, kTickMarginMilliseconds into it,
  // where a window's tick lands in step: the window sets its timer to
  // repeat every tenth of a second once, as on a clock that runs.
  void SetNow(const TargetTime& now);
  // Stands `millisecond` ms into the whole second `now` until it is next
  // read, then runs on with the system clock from that reading.
  void RunFrom(const TargetTime& now, int32_t millisecond);
  // Moves the clock on by `seconds` (back when negative).
  void Advance(int seconds);
  // The number a window of `unit` shows for the clock and target as they
  // are now.
  int32_t NumberOf(TimeUnit unit) const;

 private:
  enum class State { Standing, StartsOnRead, Running };
  // The reading when the system clock reads `system`; under mutex_.
  ClockReading ReadAt(int64_t system) const;

  mutable std::mutex mutex_;
  TargetTime second_;  // the whole second it stands in or started from
  int32_t millisecond_;  // how far into that second
  State state_ = State::Standing;
  int64_t startedAt_ = 0;  // ClockMilliseconds() when it started running
  ClockReading last_;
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

// What the requirements of the machine look at (tests/win/requirements.h),
// for the cases that need them.
// How many bytes a new file in `folder` takes before a limit cuts a write
// short; 0 when a write of `probe` bytes goes through whole.
size_t FileSizeLimit(const TempFolder& folder, size_t probe = 64);
// A folder that exists and can be read but in which no file can be created,
// whoever runs the test: /sys, seen through Wine's Z: drive (opening a
// missing file there says "not found", creating one is refused). It ends
// with a backslash; empty where there is none.
std::wstring UnwritableFolder();
// The access control list of `path` as bytes, with its descriptor's
// control flags; empty when it cannot be read.
std::vector<BYTE> AccessListOf(const std::wstring& path,
                               SECURITY_DESCRIPTOR_CONTROL* control);
// Gives `path` an access control list of its own, protected from its
// folder's: full access for SYSTEM, this user and everyone (a new file
// grants everyone reading only). False when it cannot be set.
bool GiveFullAccessList(const std::wstring& path);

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

// What a test run ends with when it waited too long: the modal result of a
// window ended by a watchdog.
inline constexpr INT_PTR kTimedOut = 0x7E57;

// The one driver of the dialogs the code under test shows modally. A modal
// loop shows its dialog only once its queue first runs empty, and returns
// only when the dialog ends, so a test acts on the dialog from inside that
// loop: while the driver lives, a timer of a window of its own on this
// thread (dispatched by whichever modal loop runs there) looks at the chain
// of windows on screen that `owner` owns: the window `owner` owns (depth
// 1), the one that window owns (depth 2, a chooser over a dialog), and so
// on; message boxes are left to RecordedBoxes. It runs its steps in order,
// each once the one before it has run and the chain is exactly as deep as
// the step asks, on the deepest window of the chain. A step that opens
// another modal window goes on running while that window's steps run.
//
// Its bound: when `watchdogMilliseconds` pass after the last step ended (or
// the driver began) with no act running and a step still waiting or a
// window of the chain still open, it fails the test, naming what it waited
// for, and ends each window of the chain, the deepest first, with
// kTimedOut.
class DialogDriver {
 public:
  using Act = std::function<void(HWND)>;
  explicit DialogDriver(HWND owner, DWORD watchdogMilliseconds = 20000);
  // One step: `act` on the first window that `owner` shows.
  DialogDriver(HWND owner, Act act);
  ~DialogDriver();
  DialogDriver(const DialogDriver&) = delete;
  DialogDriver& operator=(const DialogDriver&) = delete;

  // Adds a step: `act` on the window at `depth` of the chain. Added once
  // every step before it has begun, it starts a new run of steps.
  DialogDriver& Then(int depth, Act act);
  // Whether every step of the run has begun.
  bool done() const { return next_ == steps_.size(); }
  // How many steps of the run have begun.
  size_t ran() const { return next_; }

 private:
  struct Step {
    int depth;
    Act act;
  };
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  void Tick();
  std::vector<HWND> Chain() const;

  HWND owner_;
  DWORD watchdogMilliseconds_;
  HWND timerWindow_ = nullptr;
  std::vector<Step> steps_;
  size_t next_ = 0;
  int running_ = 0;
  ULONGLONG since_ = 0;
};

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

// Handles what this thread's queue holds now, as a message loop would.
void PumpWaiting();
// Pumps this thread's messages until `done` holds or `ms` have passed;
// false when the time ran out.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
// Dispatches this thread's messages, one at a time, until one for which
// `wanted` holds has been dispatched, or `ms` have passed; false when the
// time ran out.
bool DispatchUntil(const std::function<bool(const MSG&)>& wanted, DWORD ms);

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
  static constexpr INT_PTR kTimedOut = win_test::kTimedOut;
  DWORD watchdogMilliseconds = 20000;

  // Runs the window modally on this thread until the body has run; returns
  // the modal result.
  INT_PTR Run();

  // Pumps this thread's messages (PumpUntil) until the window shows the number its clock and target give now,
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

// A soak of one live display window of `unit`, its files in `folder`, its
// target and clock `time`'s,
// own timer stopped: runs `round(window, i)` for i = 1 ... `rounds`,
// handling what the window system queued meanwhile (moves, exposures) every
// tenth round as the window's own loop would, until a round fails; then
// expects what the process holds after the last round within the slack of
// what it held after `warmRounds` (ExpectFlat, `what` naming the rounds).
void SoakWindow(TimeUnit unit, const TempFolder& folder, TestTime& time,
                int warmRounds, int rounds, const char* what,
                const std::function<void(ProbeWindow&, int)>& round);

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

// What this process holds right now, counted from inside through
// tests/win/process_counts (as probe.exe counts another process): live GDI
// objects, USER objects (under Wine, where GetGuiResources answers 0, the
// windows of the process), kernel handles and committed private memory; a
// count that cannot be had is -1.
struct ProcessCounts {
  int64_t gdiObjects = -1;
  int64_t userObjects = -1;
  int64_t handles = -1;
  int64_t privateBytes = -1;
};
ProcessCounts CountThisProcess();
std::string Describe(const ProcessCounts& counts);

// What may move between the end of a warm-up and the end of a long run
// without a leak: the system's own caches (fonts, the heap's free lists)
// settle within a few objects and pages. One object lost per round would
// be hundreds or thousands.
constexpr int64_t kObjectSlack = 8;
constexpr int64_t kMemorySlack = 1 << 20;

// Prints and records both counts (test properties after_warm_up and
// after_all) and expects every count of `last` within the slack of `warm`.
// `rounds` names what was repeated ("renders", "cycles"); a count this
// system gives no way to take (Wine's GDI table is where a 64-bit Wine
// puts it; a WoW64 process may not see it) is left out, with a line that
// says so.
void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds);

}  // namespace win_test

bool operator==(const RECT& a, const RECT& b);
bool operator==(const SIZE& a, const SIZE& b);
bool operator==(const LOGFONTW& a, const LOGFONTW& b);
void PrintTo(const RECT& r, std::ostream* os);
void PrintTo(const SIZE& s, std::ostream* os);
void PrintTo(const LOGFONTW& lf, std::ostream* os);
