// A display window left running for weeks: the Seconds window alone renders
// 600,000 times a week. Ten thousand renders of one window, its number
// changing every time (one, two, three and more digits, negative numbers,
// so that the image and the window change size too), leave the process's
// GDI objects, USER objects, handles and private memory where they were
// after the first hundred. After each render the window has the size of
// its new number's drawing; the pixels it shows are compared with that
// drawing for the first round of numbers and every 50th render after (a
// read of the window's pixels costs more than a render under Wine).
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <vector>

#include "display/display_window.h"
#include "tests/win/win_test_support.h"
#include "time/remaining.h"
#include "time/target_time.h"

namespace {

using win_test::ProbeWindow;
using win_test::RecordedBoxes;
using win_test::TempFolder;
using win_test::TestTime;

constexpr int kRenders = 10000;
constexpr int kWarmUp = 100;
constexpr int kPixelsEvery = 50;

// Days left, one after another: never the same twice running, of every
// width the window shows.
constexpr int32_t kDays[] = {7,   42,   365,    1234, 99999, -1,
                             -42, -365, -12345, 0,    3,     100};

// A target that many days (and half a day more, away from the change of
// day) from `now`: the Days window then shows exactly `days`.
TargetTime TargetInDays(const TargetTime& now, int32_t days) {
  return AddDays(now, days >= 0 ? days + 0.5 : days - 0.5);
}

// Under Wine GetGuiResources and GetProcessHandleCount answer 0; the
// counts then come from Wine's GDI handle table, the process's windows and
// the system handle list (see tests/win/process_counts.h).
TEST(DisplaySoak, TenThousandRendersLeaveObjectsHandlesAndMemoryFlat) {
  TempFolder folder;
  RecordedBoxes boxes;
  TestTime time;
  const TargetTime now = time.now();
  time.target().Store(TargetInDays(now, kDays[0]));
  // Each number as the window must show it, drawn once in its style.
  std::map<int32_t, std::vector<COLORREF>> drawn;
  std::map<int32_t, SIZE> sizes;
  win_test::SoakWindow(
      TimeUnit::Days, folder, time, kWarmUp, kRenders, "renders",
      [&](ProbeWindow& w, int i) {
        if (drawn.empty()) {
          for (const int32_t days : kDays) {
            win::DibImage image;
            win_test::DrawNumber(w.Style(), FormatValue(days), image);
            drawn[days] = win_test::PixelsOf(image);
            sizes[days] = SIZE{image.width(), image.height()};
          }
        }
        const int32_t days = kDays[i % std::size(kDays)];
        time.target().Store(TargetInDays(now, days));
        SendMessageW(w.hwnd(), WM_TIMER, kTickTimerId, 0);
        ASSERT_EQ(win_test::SizeOf(win_test::WindowRectOf(w.hwnd())),
                  sizes[days])
            << "render " << i << ": " << days << " days";
        if (i <= static_cast<int>(std::size(kDays)) || i % kPixelsEvery == 0) {
          win::DibImage shown;
          win_test::CaptureWindow(w.hwnd(), shown);
          ASSERT_TRUE(win_test::PixelsOf(shown) == drawn[days])
              << "render " << i << ": " << days << " days not shown";
        }
      });
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
