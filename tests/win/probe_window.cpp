/*
 * Opens display windows modally on the calling thread and gets test code to run inside their
 * message loops. One way posts the window a private message at the end of initialisation; the
 * other polls from a thread timer until the first number is drawn. Both can post IDCANCEL
 * afterwards so that the modal call returns. The soak builds on the first way, samples process
 * counts between rounds and judges them after the modal run.
 */
#include "tests/win/probe_window.h"

#include <gtest/gtest.h>

#include "tests/win/message_loop.h"
#include "tests/win/test_windows.h"
#include "tests/win/window_pixels.h"
#include "time/remaining.h"

namespace win_test {

namespace {

constexpr UINT kRunBody = WM_APP + 0x51;
// Ends a run that would otherwise hang the test program.
constexpr UINT_PTR kWatchdogTimer = 0x7E57;

}  // namespace

INT_PTR ProbeWindow::Run() {
  const INT_PTR result = DoModal(nullptr);
  EXPECT_TRUE(ran_) << "the display window ended before the test body ran";
  return result;
}

BOOL ProbeWindow::OnInitDialog() {
  // Position changes are sent synchronously, so OnMessage runs inside the base call, and the flag
  // confines its list of sizes to that call.
  initialising_ = true;
  const BOOL result = DisplayWindow::OnInitDialog();
  initialising_ = false;
  const WindowStyle style = Style();
  initial_.windowRect = WindowRectOf(hwnd());
  initial_.numberSize = NumberSize(style, ExpectedText());
  initial_.textColour = style.textColour;
  initial_.visible = IsWindowVisible(hwnd()) != FALSE;
  initial_.font = style.font;
  GetLayeredWindowAttributes(hwnd(), &initial_.layeredKey,
                             &initial_.layeredAlpha, &initial_.layeredFlags);
  // A posted message comes before any timer message: the body runs before
  // the first tick.
  PostMessageW(hwnd(), kRunBody, 0, 0);
  if (watchdogMilliseconds != INFINITE) {
    SetTimer(hwnd(), kWatchdogTimer, watchdogMilliseconds, nullptr);
  }
  return result;
}

bool ProbeWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  if (msg == WM_WINDOWPOSCHANGED && initialising_) {
    const SIZE size = SizeOf(WindowRectOf(hwnd()));
    std::vector<SIZE>& sizes = initial_.sizes;
    // Compared with the last entry only: widths 100, 100, 120, 100 at one height leave 100, 120,
    // 100.
    if (sizes.empty() || sizes.back().cx != size.cx ||
        sizes.back().cy != size.cy) {
      sizes.push_back(size);
    }
  }
  if (msg == kRunBody) {
    if (!ran_) {
      // Set before the body, which may pump messages itself, so that a second such message cannot
      // start it again.
      ran_ = true;
      body_(*this);
      if (closeAfterBody && hwnd()) {
        PostMessageW(hwnd(), WM_COMMAND, IDCANCEL, 0);
      }
    }
    result = 0;
    return true;
  }
  if (msg == WM_TIMER && wp == kWatchdogTimer) {
    ADD_FAILURE() << "the display window was still open after "
                  << watchdogMilliseconds << " ms";
    EndDialog(kTimedOut);
    return false;
  }
  return DisplayWindow::OnMessage(msg, wp, lp, result);
}

// A thread timer's callback gets no pointer of the caller's, so it finds its run here; this allows
// one run at a time per thread.
thread_local LiveWindow* LiveWindow::current_ = nullptr;

void LiveWindow::Run(const TempFolder& folder, TestTime& time,
                     const std::function<void(DisplayWindow&)>& body,
                     TimeUnit unit) {
  DisplayWindow window(unit, folder.path(), time.target(), time.clock());
  LiveWindow live{&window, FormatValue(time.NumberOf(unit)), &body};
  current_ = &live;
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &LiveWindow::OnTimer);
  window.DoModal(nullptr);
  KillTimer(nullptr, timer);
  current_ = nullptr;
  EXPECT_TRUE(live.ran_) << "the display window closed before the test ran";
}

void CALLBACK LiveWindow::OnTimer(HWND, UINT, UINT_PTR id, DWORD) {
  LiveWindow* live = current_;
  if (!live || live->ran_ || !live->window_->hwnd() ||
      !Shows(live->window_->hwnd(), live->window_->Style(), live->text_)) {
    return;
  }
  // Marked before the body, since that may pump messages and a tick already queued would otherwise
  // run it twice.
  live->ran_ = true;
  KillTimer(nullptr, id);
  (*live->body_)(*live->window_);
  PostMessageW(live->window_->hwnd(), WM_COMMAND, IDCANCEL, 0);
}

void SoakWindow(TimeUnit unit, const TempFolder& folder, TestTime& time,
                int warmRounds, int rounds, const char* what,
                const std::function<void(ProbeWindow&, int)>& round,
                const std::vector<Allowance>& allowances, const char* file,
                int line) {
  // The counts after each of the last rounds of the warm-up, and of all.
  constexpr int kSampled = 10;
  std::vector<ProcessCounts> warm;
  std::vector<ProcessCounts> last;
  int done = 0;
  ProbeWindow window(unit, folder.path(), time, [&](ProbeWindow& w) {
    // Only what the rounds send arrives.
    ASSERT_TRUE(KillTimer(w.hwnd(), kTickTimerId));
    for (int i = 1; i <= rounds; ++i) {
      round(w, i);
      // Leaving early keeps done short of rounds, which the assertion after Run then reports.
      if (testing::Test::HasFatalFailure()) return;
      ++done;
      if (i % 10 == 0) PumpWaiting();
      // With warmRounds 50 and rounds 200, rounds 41 to 50 go into warm and 191 to 200 into last;
      // a warm-up shorter than ten rounds is sampled whole.
      if (i <= warmRounds && i > warmRounds - kSampled) {
        warm.push_back(CountThisProcess());
      }
      if (i > rounds - kSampled) last.push_back(CountThisProcess());
    }
  });
  window.watchdogMilliseconds = INFINITE;
  window.Run();
  ASSERT_EQ(done, rounds) << what << " done";
  ExpectFlat(warm, warmRounds, last, rounds, what, allowances, file, line);
}

bool ProbeWindow::PumpUntilShown(DWORD ms) {
  // Style and number are read anew at each check, so the wait follows a clock that moves
  // meanwhile.
  return win_test::PumpUntil(
      [&] { return Shows(hwnd(), Style(), ExpectedText()); }, ms);
}

std::wstring ProbeWindow::ExpectedText() const {
  return FormatValue(time_.NumberOf(unit_));
}

}  // namespace win_test
