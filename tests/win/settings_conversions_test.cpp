// The settings dialog's helpers that need no dialog on screen: picker values
// from and to TargetTime, the centring arithmetic and the process-wide table
// of custom colours.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <vector>

#include "settings/centre_over_owner.h"
#include "settings/custom_colours.h"
#include "settings/picker_time.h"
#include "time/now.h"
#include "time/target_time.h"

namespace {

// The date and time go to FromParts, and the same numbers are then expected back in the
// SYSTEMTIME. dayOfWeek is the one value the input does not contain, so the conversion has to
// derive it.
struct CalendarCase {
  int year, month, day, hour, minute, second;
  WORD dayOfWeek;  // 0 = Sunday
};

// The dates run from year 100 to the last second of 9999 and touch leap days: 1 March 2000 is a
// Wednesday (3) only if 29 February 2000 was counted.
TEST(PickerTime, ValidTargetGivesEveryFieldAndTheWeekday) {
  const CalendarCase cases[] = {
      {2024, 1, 4, 12, 34, 56, 4},   {2000, 3, 1, 0, 0, 0, 3},
      {1900, 1, 1, 23, 59, 59, 1},   {1899, 12, 30, 6, 0, 0, 6},
      {1600, 2, 29, 18, 30, 1, 2},   {100, 1, 1, 0, 0, 0, 5},
      {9999, 12, 31, 23, 59, 59, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.year);
    SYSTEMTIME st = {};
    // Preset to a nonzero value so that the zero expected below proves the conversion writes the
    // field rather than leaving it as it was.
    st.wMilliseconds = 999;
    ASSERT_TRUE(settings::ToSystemTime(
        FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second), st));
    EXPECT_EQ(st.wYear, c.year);
    EXPECT_EQ(st.wMonth, c.month);
    EXPECT_EQ(st.wDay, c.day);
    EXPECT_EQ(st.wHour, c.hour);
    EXPECT_EQ(st.wMinute, c.minute);
    EXPECT_EQ(st.wSecond, c.second);
    EXPECT_EQ(st.wDayOfWeek, c.dayOfWeek);
    EXPECT_EQ(st.wMilliseconds, 0);
  }
}

// Both reasons for refusal are covered: a status of Invalid, even with a usable date number, and a
// Valid date whose year (10000 here) is out of range.
TEST(PickerTime, ValuesWithoutCalendarFieldsLeaveThePickerAlone) {
  const SYSTEMTIME untouched = {2001, 2, 3, 4, 5, 6, 7, 8};
  const TargetTime cases[] = {
      FromParts(2024, 2, 30, 0, 0, 0),               // Invalid
      TargetTime{45292.5, DateStatus::Invalid},      // Invalid, decodable date
      AddDays(FromParts(9999, 12, 31, 0, 0, 0), 2),  // Valid, past year 9999
  };
  for (const auto& t : cases) {
    SYSTEMTIME st = untouched;
    EXPECT_FALSE(settings::ToSystemTime(t, st));
    // A conversion that filled in the year before refusing would have replaced 2001.
    EXPECT_EQ(st.wYear, 2001);
  }
}

TEST(PickerTime, SystemTimeBackToTargetTimeIgnoresMillisecondsAndWeekday) {
  // The weekday is the third member of SYSTEMTIME, before the day: this is 4 January, a Thursday,
  // labelled 0 for Sunday.
  SYSTEMTIME st = {2024, 1, 0 /* wrong weekday */, 4, 12, 34, 56, 789};
  const TargetTime t = settings::FromSystemTime(st);
  EXPECT_EQ(t.status, DateStatus::Valid);
  // The dates are compared exactly, in days, so even the 789 ms, about 0.000009 of a day, would
  // show if they were carried over.
  EXPECT_EQ(t.date, FromParts(2024, 1, 4, 12, 34, 56).date);

  // 30 February has to come back as Invalid, not rolled over to 1 March.
  st.wMonth = 2;
  st.wDay = 30;
  EXPECT_EQ(settings::FromSystemTime(st).status, DateStatus::Invalid);
}

// A date-and-time picker of its own, as the settings dialog holds two.
class Picker {
 public:
  // The control class must be registered before CreateWindowExW can find it; repeating the
  // registration for a second picker does no harm. Without WS_VISIBLE the window never appears on
  // screen.
  explicit Picker(DWORD style) {
    INITCOMMONCONTROLSEX classes = {sizeof classes, ICC_DATE_CLASSES};
    InitCommonControlsEx(&classes);
    hwnd_ = CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_POPUP | style, 0, 0,
                            200, 24, nullptr, nullptr, nullptr, nullptr);
  }
  ~Picker() { DestroyWindow(hwnd_); }
  HWND hwnd() const { return hwnd_; }
  // The result of the message is not needed: neither style used here includes DTS_SHOWNONE, so the
  // control always has a value to give.
  SYSTEMTIME Held() const {
    SYSTEMTIME st = {};
    SendMessageW(hwnd_, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st));
    return st;
  }

 private:
  HWND hwnd_;
};

// Each picker shows its part of the target, whether or not it can hold the
// target as a whole; a date before the pickers' first one cannot be shown.
TEST(PickerTime, EachPickerGetsItsPartOfTheTargetOnAMomentItCanHold) {
  struct Case {
    const char* name;
    TargetTime target;
    bool dateShown;  // false: no picker shows a date that early
  };
  const Case cases[] = {
      {"an ordinary moment", FromParts(2031, 5, 17, 9, 41, 7), true},
      {"after the pickers' last moment", FromParts(9999, 12, 31, 23, 59, 59),
       true},
      {"the last moment of a leap day", FromParts(2400, 2, 29, 23, 59, 59),
       true},
      {"before the pickers' first date", FromParts(1500, 6, 7, 12, 34, 56),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Taken before the pickers are made, and again after they are set, so that a midnight passing
    // in between leaves two acceptable values for today.
    const TargetTime before = Now();
    const Picker date(DTS_SHORTDATEFORMAT);
    const Picker time(DTS_TIMEFORMAT);
    ASSERT_NE(date.hwnd(), nullptr);
    settings::SetDatePicker(date.hwnd(), c.target);
    settings::SetTimePicker(time.hwnd(), c.target);
    const TargetTime after = Now();
    const SYSTEMTIME d = date.Held();
    const SYSTEMTIME t = time.Held();
    if (c.dateShown) {
      EXPECT_EQ(d.wYear, YearOf(c.target));
      EXPECT_EQ(d.wMonth, MonthOf(c.target));
      EXPECT_EQ(d.wDay, DayOf(c.target));
    } else {
      // It cannot be shown: the date picker stays on today, the date it
      // was made on.
      const auto isDayOf = [&d](const TargetTime& when) {
        return d.wYear == YearOf(when) && d.wMonth == MonthOf(when) &&
               d.wDay == DayOf(when);
      };
      EXPECT_TRUE(isDayOf(before) || isDayOf(after))
          << d.wYear << "-" << d.wMonth << "-" << d.wDay;
    }
    // Checked even when the date cannot be shown: the target in 1500 must still give 12:34:56, so
    // the time has to reach its picker on some other date.
    EXPECT_EQ(t.wHour, HourOf(c.target));
    EXPECT_EQ(t.wMinute, MinuteOf(c.target));
    EXPECT_EQ(t.wSecond, SecondOf(c.target));
  }
}

struct CentreCase {
  const char* name;
  RECT window;  // only its size counts
  RECT centre;  // the owner
  RECT workArea;
  POINT expected;
};

// The expected point is the owner's centre less half the window's size, then moved into the work
// area. "Centred" gives x = 500 - 100 = 400 and y = 420 - 150 = 270; "owner far right" gives x =
// 1250 - 100 = 1150, held back to 1280 - 200 = 1080. For a window wider than the work area the
// right-hand limit is negative (1280 - 1500 = -220), so the left and top limits must have the last
// word to give 0.
TEST(CentredPosition, CentresOverTheOwnerAndStaysInTheWorkArea) {
  const RECT work = {0, 0, 1280, 1000};
  const CentreCase cases[] = {
      {"centred", {0, 0, 200, 300}, {400, 400, 600, 440}, work, {400, 270}},
      {"owner far right",
       {0, 0, 200, 300},
       {1200, 500, 1300, 540},
       work,
       {1080, 370}},
      {"owner far down",
       {0, 0, 200, 300},
       {100, 950, 140, 1100},
       work,
       {20, 700}},
      {"owner above and left of the screen",
       {0, 0, 200, 300},
       {-500, -400, -300, -300},
       work,
       {0, 0}},
      {"work area not at the origin",
       {0, 0, 200, 300},
       {1300, 0, 1400, 50},
       {1280, 40, 2560, 1000},
       {1280, 40}},
      {"larger than the work area keeps its top-left inside",
       {0, 0, 1500, 1200},
       {600, 400, 700, 500},
       work,
       {0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const POINT at = settings::CentredPosition(c.window, c.centre, c.workArea);
    EXPECT_EQ(at.x, c.expected.x);
    EXPECT_EQ(at.y, c.expected.y);
  }
}

// The table lasts as long as the process, so the white start holds only if nothing has merged a
// colour before this test runs.
TEST(CustomColours, StartWhiteAndKeepWhatAChooserAdded) {
  const settings::CustomColours start = settings::LoadCustomColours();
  for (COLORREF c : start) EXPECT_EQ(c, RGB(255, 255, 255));

  settings::CustomColours after = start;
  after[0] = RGB(1, 2, 3);
  settings::MergeCustomColours(start, after);
  EXPECT_EQ(settings::LoadCustomColours()[0], RGB(1, 2, 3));

  // A chooser opened before that change and closed after it, having set
  // another entry, does not undo it.
  settings::CustomColours other = start;
  // Entry 0 is still white in this copy, as it is in start. Since the two agree there, the merge
  // must leave the table's RGB(1, 2, 3) alone; storing the whole copy would wipe it out.
  other[5] = RGB(9, 9, 9);
  settings::MergeCustomColours(start, other);
  const settings::CustomColours now = settings::LoadCustomColours();
  EXPECT_EQ(now[0], RGB(1, 2, 3));
  EXPECT_EQ(now[5], RGB(9, 9, 9));
  EXPECT_EQ(now[1], RGB(255, 255, 255));
}

// Thread body that plays one chooser again and again. The slot number travels in the pointer value
// itself, so there is nothing to keep alive or free.
DWORD WINAPI SetOneSlotManyTimes(void* param) {
  const int slot = static_cast<int>(reinterpret_cast<INT_PTR>(param));
  for (int round = 0; round < 2000; ++round) {
    const settings::CustomColours before = settings::LoadCustomColours();
    settings::CustomColours after = before;
    // The green part differs from the previous round's, also where it wraps from 255 to 0, so each
    // merge has a change to store. The other slots may be out of date by then, but they are equal
    // in before and after.
    after[slot] = RGB(slot, round % 256, 7);
    settings::MergeCustomColours(before, after);
  }
  return 0;
}

// Slots 8 to 11 keep clear of entries 0 and 5, which the test above sets. A merge that was not
// atomic could write back another thread's older colour.
TEST(CustomColours, ChoosersOnSeveralThreadsEachKeepTheirOwnEntry) {
  std::vector<HANDLE> threads;
  for (INT_PTR slot = 8; slot < 12; ++slot) {
    threads.push_back(CreateThread(nullptr, 0, &SetOneSlotManyTimes,
                                   reinterpret_cast<void*>(slot), 0, nullptr));
    ASSERT_NE(threads.back(), nullptr);
  }
  // TRUE waits for all the threads, so the table is read only after the last merge.
  WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(),
                         TRUE, INFINITE);
  for (HANDLE t : threads) CloseHandle(t);
  const settings::CustomColours table = settings::LoadCustomColours();
  // The last round is 1999, and 1999 % 256 is 207, so slot 8 must end as RGB(8, 207, 7).
  for (int slot = 8; slot < 12; ++slot)
    EXPECT_EQ(table[slot], RGB(slot, 1999 % 256, 7)) << slot;
}

}  // namespace
