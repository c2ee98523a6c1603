// The one driver of the dialogs the code under test shows modally
// (DialogDriver).
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace win_test {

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

}  // namespace win_test
