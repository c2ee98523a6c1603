// A display window run for real, modally on the test's thread, with a test
// body run inside its message loop and seen through what it shows
// (ProbeWindow, LiveWindow), and a soak of one (SoakWindow).
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/time_unit.h"
#include "tests/win/dialog_driver.h"
#include "tests/win/leak_policy.h"
#include "tests/win/test_files.h"
#include "tests/win/test_time.h"

namespace win_test {

// The state of a display window the moment its initialisation returned.
struct InitialState {
  RECT windowRect{};  // where the window system has it
  // The size of the drawing of the number the window's clock and target
  // gave, in the window's style (see NumberSize): the size the window has
  // once it is fitted to its number.
  SIZE numberSize{};
  bool visible = false;     // whether the window was on screen yet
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

  // Pumps this thread's messages (PumpUntil) until the window shows the number
  // its clock and target give now, in its style, pixel for pixel (see Shows).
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
// expects what the process holds after the last rounds to be what it held
// after the last rounds of the warm-up, `warmRounds`, but for `allowances`
// (ExpectFlat, with the counts after each of the last ten rounds of either,
// `what` naming the rounds).
void SoakWindow(TimeUnit unit, const TempFolder& folder, TestTime& time,
                int warmRounds, int rounds, const char* what,
                const std::function<void(ProbeWindow&, int)>& round,
                const std::vector<Allowance>& allowances = {},
                const char* file = __builtin_FILE(),
                int line = __builtin_LINE());

}  // namespace win_test
