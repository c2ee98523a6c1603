// A display window left running for weeks: the Seconds window alone renders
// 600,000 times a week. Ten thousand renders of one window, its number
// changing every time (one, two, three and more digits, negative numbers,
// so that the image and the window change size too), leave the process's
// GDI objects, USER objects, handles and private memory where they were
// after the first hundred.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "display/display_window.h"
#include "tests/win/win_test_support.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_time.h"

namespace {

using win_test::ProbeWindow;
using win_test::RecordedBoxes;
using win_test::TempFolder;

constexpr int kRenders = 10000;
constexpr int kWarmUp = 100;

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
  const TargetTime now = Now();
  win_test::SoakWindow(TimeUnit::Days, folder, kWarmUp, kRenders, "renders",
                       [&](ProbeWindow& w, int i) {
                         const int32_t days = kDays[i % std::size(kDays)];
                         StoreSharedTarget(TargetInDays(now, days));
                         SendMessageW(w.hwnd(), WM_TIMER, kTickTimerId, 0);
                         ASSERT_EQ(DisplayWindowPeer::LastDrawn(w), days)
                             << "render " << i;
                       });
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
