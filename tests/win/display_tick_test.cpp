// The tick of a live display window: its timer comes about every 100 ms, so
// that a number changes on screen within a fraction of a second of the
// change of its moment. The bound is many times looser than the tick, so
// that a loaded machine (Wine's 32-bit programs emulated beside other work)
// keeps well inside it, and a window ticking once a second fails it.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "display/display_window.h"
#include "tests/win/win_test_support.h"

namespace {

constexpr int kIntervals = 20;
// The median interval between two ticks may be at most this.
constexpr double kMedianBoundMilliseconds = 500;
// How long one tick may take to come, at the most, before the window counts
// as not ticking at all.
constexpr DWORD kTickWait = 10000;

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
      ASSERT_TRUE(win_test::DispatchUntil(
          [&](const MSG& msg) {
            return msg.hwnd == window.hwnd() && msg.message == WM_TIMER &&
                   msg.wParam == kTickTimerId;
          },
          kTickWait))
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

}  // namespace
