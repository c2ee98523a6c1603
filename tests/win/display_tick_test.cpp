// The tick of a live display window: its timer comes about every 100 ms, so
// that a number changes on screen within a fraction of a second of the
// change of its moment, and each tick lands just after a tenth of a second
// of the clock the window reads, so that the change comes at the first
// tick after its second. The bounds are many times looser than the tick,
// so that a loaded machine (Wine's 32-bit programs emulated beside other
// work) keeps well inside them, and a window ticking once a second, or out
// of step with its clock, fails them.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "display/display_window.h"
#include "tests/win/win_test_support.h"
#include "time/local_clock.h"
#include "time/remaining.h"
#include "time/tick_schedule.h"

namespace {

constexpr int kIntervals = 20;
// The median interval between two ticks may be at most this.
constexpr double kMedianBoundMilliseconds = 500;
// How long one tick may take to come, at the most, before the window counts
// as not ticking at all.
constexpr DWORD kTickWait = 10000;
// How far past its mark the median tick of a window in step may read the
// clock: a quarter of a tenth, many times the few milliseconds a timer is
// late under load, and well short of where a timer of chance phase lands.
constexpr int64_t kMedianLatenessBound = 25;

// Dispatches this thread's messages until the window's next tick has been
// handled.
bool NextTick(const DisplayWindow& window) {
  return win_test::DispatchUntil(
      [&](const MSG& msg) {
        return msg.hwnd == window.hwnd() && msg.message == WM_TIMER &&
               msg.wParam == kTickTimerId;
      },
      kTickWait);
}

double Milliseconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

TEST(DisplayTick, TheMedianIntervalOfTwentyTicksIsWellUnderHalfASecond) {
  const win_test::TempFolder folder;
  win_test::RecordedBoxes boxes;
  win_test::TestTime time;
  std::vector<double> intervals;
  win_test::LiveWindow::Run(folder, time, [&](DisplayWindow& window) {
    // Each tick is the window's own timer message, seen as it is handled.
    std::vector<LARGE_INTEGER> ticks;
    while (ticks.size() < kIntervals + 1) {
      ASSERT_TRUE(NextTick(window))
          << "tick " << ticks.size() + 1 << " did not come within " << kTickWait
          << " ms";
      LARGE_INTEGER now;
      QueryPerformanceCounter(&now);
      ticks.push_back(now);
    }
    for (size_t i = 1; i < ticks.size(); ++i) {
      intervals.push_back(Milliseconds(ticks[i - 1], ticks[i]));
    }
  });
  ASSERT_EQ(intervals.size(), static_cast<size_t>(kIntervals));
  std::vector<double> sorted = intervals;
  std::sort(sorted.begin(), sorted.end());
  const double median =
      (sorted[kIntervals / 2 - 1] + sorted[kIntervals / 2]) / 2;
  std::printf(
      "median interval of %d ticks: %.0f ms (shortest %.0f, longest %.0f)\n",
      kIntervals, median, sorted.front(), sorted.back());
  EXPECT_LE(median, kMedianBoundMilliseconds)
      << "the window ticks every " << median << " ms (the median of "
      << kIntervals << " intervals); it keeps " << kTickMilliseconds << " ms";
  EXPECT_TRUE(boxes.Take().empty());
}

// Which tenth of a second a tick that read `milliseconds` belongs to: the
// one whose mark (kTickMarginMilliseconds past its start) it came at or
// after.
int64_t TenthOf(int64_t milliseconds) {
  return FloorDivide(milliseconds - kTickMarginMilliseconds, kTickMilliseconds);
}

// The window's clock is set 3 ms before a whole second and runs on from its
// next reading. At the tick that reads it the Seconds number is still the
// old one; the window then aims its next tick just past the second, and
// from there on each tick lands just after a tenth of a second. Checked
// over three whole seconds: the number changes at the first tick whose
// reading is past the second, never before, and each tick lands in the
// tenth of a second after the one of the tick before: none comes more than
// a tenth and its own lateness past its mark (as its reading shows it)
// after the last, about 110 ms in all. A tick that came up to about 95 ms
// late still lands in its tenth: many times the few milliseconds a timer
// is late even on a loaded machine. Nothing here depends on a timer firing
// on the millisecond: Windows' fire on the system tick, up to about 16 ms
// after they are due, and land in the same tenths.
TEST(DisplayTick, TheNumberChangesAtTheFirstTickAfterItsSecond) {
  constexpr int32_t kBeforeTheSecond = 3;
  constexpr int kSeconds = 3;
  const win_test::TempFolder folder;
  win_test::RecordedBoxes boxes;
  win_test::TestTime time;
  const TargetTime start = time.now();  // a whole second
  auto numberAt = [&](const ClockReading& reading) {
    return ComponentOf(ComputeRemaining(time.target().Load(), reading.local),
                       TimeUnit::Seconds);
  };
  std::vector<ClockReading> ticks;
  win_test::LiveWindow::Run(folder, time, [&](DisplayWindow& window) {
    time.RunFrom(start, 1000 - kBeforeTheSecond);
    int changes = 0;
    while (changes < kSeconds) {
      ASSERT_TRUE(NextTick(window))
          << "tick " << ticks.size() + 1 << " did not come within " << kTickWait
          << " ms";
      const ClockReading reading = time.LastRead();
      if (ticks.empty()) {
        EXPECT_EQ(reading.milliseconds % 1000, 1000 - kBeforeTheSecond)
            << "the first tick after the clock was set read it at once";
      }
      const int32_t number = numberAt(reading);
      if (!ticks.empty()) {
        const ClockReading& last = ticks.back();
        EXPECT_EQ(TenthOf(reading.milliseconds), TenthOf(last.milliseconds) + 1)
            << "tick " << ticks.size() + 1 << " read the clock "
            << reading.milliseconds - last.milliseconds
            << " ms after the last, at " << reading.milliseconds % 1000
            << " ms into its second (the last at " << last.milliseconds % 1000
            << ")";
        const bool newSecond = FloorDivide(reading.milliseconds, 1000) !=
                               FloorDivide(last.milliseconds, 1000);
        EXPECT_EQ(number != numberAt(last), newSecond);
        if (newSecond) ++changes;
      }
      // The window draws the number of the tick's own reading before the
      // tick returns: the old one up to the second, the new one from the
      // first tick after it.
      if (ticks.empty() || number != numberAt(ticks.back())) {
        EXPECT_TRUE(
            win_test::Shows(window.hwnd(), window.Style(), FormatValue(number)))
            << "after tick " << ticks.size() + 1 << ", at "
            << reading.milliseconds % 1000 << " ms into its second, the "
            << "window does not show " << number;
      }
      ticks.push_back(reading);
      if (testing::Test::HasFatalFailure()) return;
    }
  });
  std::printf(
      "%zu ticks to the change of %d whole seconds; ms into the "
      "tenth of each:",
      ticks.size(), kSeconds);
  for (const ClockReading& tick : ticks) {
    std::printf(" %lld",
                static_cast<long long>(tick.milliseconds % kTickMilliseconds));
  }
  std::printf("\n");
  // In step, the ticks after the first land just past their marks; a
  // window that kept its timer's first phase would tick 97 ms into each
  // tenth here, the phase of the reading the clock was set at.
  std::vector<int64_t> lateness;
  for (size_t i = 1; i < ticks.size(); ++i) {
    lateness.push_back(ticks[i].milliseconds -
                       (TenthOf(ticks[i].milliseconds) * kTickMilliseconds +
                        kTickMarginMilliseconds));
  }
  ASSERT_FALSE(lateness.empty());
  std::sort(lateness.begin(), lateness.end());
  const int64_t median = lateness[lateness.size() / 2];
  EXPECT_LE(median, kMedianLatenessBound)
      << "the median tick read the clock " << median << " ms past its mark";
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
