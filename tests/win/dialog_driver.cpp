/*
 * Runs a test's queued steps against modal dialogs from a 10 ms timer on a message-only window.
 * Each timer message reaches Proc, which finds the driver through the window's user data and calls
 * Tick. Tick walks the chain of owned windows afresh, then starts the next step, restarts the wait
 * or lets the watchdog act. An act may run a modal loop of its own, so Tick can be entered again
 * before the outer call returns.
 */
#include "tests/win/dialog_driver.h"

#include <gtest/gtest.h>

#include "tests/win/message_boxes.h"
#include "tests/win/test_windows.h"

namespace win_test {

namespace {

constexpr UINT_PTR kDriverTimer = 1;
constexpr UINT kDriverTimerMilliseconds = 10;

}  // namespace

DialogDriver::DialogDriver(HWND owner, DWORD watchdogMilliseconds)
    : owner_(owner),
      watchdogMilliseconds_(watchdogMilliseconds),
      since_(GetTickCount64()) {
  // A local static registers the class once per process; registering the same name again for a
  // second driver would fail.
  static const ATOM cls = [] {
    WNDCLASSW wc = {};
    wc.lpfnWndProc = &DialogDriver::Proc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = L"HorixTestDialogDriver";
    return RegisterClassW(&wc);
  }();
  timerWindow_ =
      CreateWindowExW(0, MAKEINTATOM(cls), L"", 0, 0, 0, 0, 0, HWND_MESSAGE,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  if (!timerWindow_) {
    ADD_FAILURE() << "cannot make the dialog driver's window";
    return;
  }
  SetWindowLongPtrW(timerWindow_, GWLP_USERDATA,
                    reinterpret_cast<LONG_PTR>(this));
  SetTimer(timerWindow_, kDriverTimer, kDriverTimerMilliseconds, nullptr);
}

DialogDriver::DialogDriver(HWND owner, Act act) : DialogDriver(owner) {
  Then(1, std::move(act));
}

DialogDriver::~DialogDriver() {
  // Destroying the window ends its timer too, so no tick reaches a dead driver.
  if (timerWindow_) DestroyWindow(timerWindow_);
}

DialogDriver& DialogDriver::Then(int depth, Act act) {
  if (done()) {
    // A new run of steps, after every earlier one has begun.
    steps_.clear();
    next_ = 0;
    since_ = GetTickCount64();
  }
  steps_.push_back({depth, std::move(act)});
  return *this;
}

LRESULT CALLBACK DialogDriver::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_TIMER && wp == kDriverTimer) {
    if (auto* driver = reinterpret_cast<DialogDriver*>(
            GetWindowLongPtrW(hwnd, GWLP_USERDATA))) {
      driver->Tick();
    }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

std::vector<HWND> DialogDriver::Chain() const {
  std::vector<HWND> chain;
  for (HWND owner = owner_;;) {
    HWND next = nullptr;
    for (HWND window : OwnedOnScreen(owner)) {
      if (!IsMessageBox(window)) {
        next = window;
        break;
      }
    }
    if (!next) return chain;
    chain.push_back(next);
    owner = next;
  }
}

void DialogDriver::Tick() {
  const std::vector<HWND> chain = Chain();
  // A step's depth must be at least 1, because chain.back() needs a window.
  if (!done() && static_cast<int>(chain.size()) == steps_[next_].depth) {
    // A copy: the act may add steps.
    const Act act = steps_[next_++].act;
    // next_ is already past this step, so a nested tick can start the following one: with depths 1
    // and 2, the second act runs inside the first, with running_ at 2.
    ++running_;
    act(chain.back());
    --running_;
    since_ = GetTickCount64();
    return;
  }
  if (running_ > 0 || (done() && chain.empty())) {
    since_ = GetTickCount64();
    return;
  }
  if (GetTickCount64() - since_ < watchdogMilliseconds_) return;
  if (done()) {
    ADD_FAILURE() << "a dialog was still open " << watchdogMilliseconds_
                  << " ms after the last step on it";
  } else {
    ADD_FAILURE() << "step " << next_ + 1 << " of " << steps_.size()
                  << " waited " << watchdogMilliseconds_
                  << " ms for a window at depth " << steps_[next_].depth
                  << " (windows on screen at depth 1 to " << chain.size()
                  << ")";
  }
  // Drops the remaining steps, so done() holds and no later tick runs them on a window that is
  // closing.
  next_ = steps_.size();
  for (auto window = chain.rbegin(); window != chain.rend(); ++window) {
    EndDialog(*window, kTimedOut);
  }
  since_ = GetTickCount64();
}

}  // namespace win_test
