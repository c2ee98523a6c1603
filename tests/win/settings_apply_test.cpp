// What a confirmed settings dialog changes, on a live display window with
// its files in a folder of its own: the shared target and T.dat, the
// window's colour, font and size, its settings file, and the reports when a
// file cannot be written.
#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "display/failure_report.h"
#include "display/settings_record.h"
#include "res/resource.h"
#include "settings/apply_settings.h"
#include "settings/show_settings.h"
#include "tests/win/win_test_support.h"
#include "time/now.h"
#include "time/remaining.h"
#include "time/shared_target.h"
#include "time/target_text.h"
#include "time/target_time.h"
#include "win/app_message_box.h"
#include "win/file_error.h"
#include "win/module.h"

namespace {

// ---------------------------------------------------------------------------
// Fixtures: a program folder, its files, a display window and the boxes.

using win_test::Box;
using win_test::ReadBytes;
using win_test::RecordedBoxes;
using win_test::TempFolder;
using win_test::TestTime;
using win_test::WindowRectOf;
using win_test::WriteBytes;

void MakeReadOnly(const std::wstring& path) {
  ASSERT_TRUE(SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY));
}

using win_test::LiveWindow;

SettingsRecord SettingsOf(const TempFolder& folder) {
  const std::string bytes = ReadBytes(folder / L"Miao.dat");
  const auto record = DecodeSettingsRecord(
      reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  EXPECT_TRUE(record) << "Miao.dat holds " << bytes.size() << " bytes";
  return record.value_or(SettingsRecord{});
}

// Pixels of `colour` that `window` shows.
int ShownPixels(HWND window, COLORREF colour) {
  win::DibImage shown;
  win_test::CaptureWindow(window, shown);
  return win_test::CountPixels(shown, colour);
}

// The text of the number a Seconds window shows for `time`.
std::wstring SecondsText(const TestTime& time) {
  return FormatValue(time.NumberOf(TimeUnit::Seconds));
}

LOGFONTW FontOfHeight(const DisplayWindow& window, LONG height) {
  LOGFONTW lf = window.Style().font;
  lf.lfHeight = height;
  return lf;
}

settings::SettingsChoice Unchanged(const DisplayWindow& window,
                                   const SharedTarget& target) {
  settings::SettingsChoice s;
  s.font = window.Style().font;
  s.textColour = window.Style().textColour;
  s.datePart = target.Load();
  s.timePart = s.datePart;
  return s;
}

const TargetTime kOldTarget = FromParts(2024, 1, 4, 12, 34, 56);
// How long a ticking window may take to tick again, at the most: many times
// its tick.
constexpr DWORD kTickBound = 10000;
const char kOldTargetText[] = "2024-1-4-12:34:56";

class ApplySettings : public ::testing::Test {
 protected:
  void SetUp() override {
    time_.target().Store(kOldTarget);
    WriteBytes(folder_ / L"T.dat", kOldTargetText);
  }

  void TearDown() override { Boxes(); }

  // Every box shown so far in this test, each checked as it is first seen
  // to be an application message box (its caption, OK only, warning icon).
  const std::vector<Box>& Boxes() {
    for (Box& box : recorded_.Take()) {
      EXPECT_EQ(box.caption, win::ApplicationName());
      EXPECT_EQ(box.type, static_cast<UINT>(MB_OK | MB_ICONWARNING));
      boxes_.push_back(std::move(box));
    }
    return boxes_;
  }

  TempFolder folder_;
  TestTime time_;
  RecordedBoxes recorded_;
  std::vector<Box> boxes_;
};

// ---------------------------------------------------------------------------
// The target.

struct TargetCase {
  const char* name;
  TargetTime datePart;
  TargetTime timePart;
  const char* expected;  // T.dat afterwards
};

TEST_F(ApplySettings, TakesTheDateOfOnePickerAndTheTimeOfTheOther) {
  const TargetCase cases[] = {
      {"only the date changed", FromParts(2025, 12, 31, 1, 2, 3), kOldTarget,
       "2025-12-31-12:34:56"},
      {"only the time changed", kOldTarget, FromParts(1999, 5, 5, 0, 0, 5),
       "2024-1-4-0:0:5"},
      {"both changed", FromParts(2030, 2, 28, 23, 0, 0),
       FromParts(2030, 3, 1, 6, 7, 8), "2030-2-28-6:7:8"},
      {"a target in the past", FromParts(2001, 1, 1, 0, 0, 0), kOldTarget,
       "2001-1-1-12:34:56"},
      {"nothing changed", kOldTarget, kOldTarget, kOldTargetText},
  };
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    for (const TargetCase& c : cases) {
      SCOPED_TRACE(c.name);
      WriteBytes(folder_ / L"T.dat", "old text, longer than any target");
      settings::SettingsChoice s = Unchanged(window, time_.target());
      s.datePart = c.datePart;
      s.timePart = c.timePart;
      settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

      EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), c.expected);
      const TargetTime stored = time_.target().Load();
      EXPECT_EQ(stored.status, DateStatus::Valid);
      EXPECT_EQ(stored.date, CombineDateAndTime(c.datePart, c.timePart).date);
    }
  });
  EXPECT_TRUE(Boxes().empty());
}

// ---------------------------------------------------------------------------
// Colour and font.

struct ColourCase {
  COLORREF chosen;
  COLORREF used;
};

TEST_F(ApplySettings, WhiteTextBecomesNearWhiteAndStaysVisible) {
  const ColourCase cases[] = {
      {0xFFFFFF, 0xFEFEFE}, {0xFEFEFE, 0xFEFEFE}, {0x000000, 0x000000},
      {0x123456, 0x123456}, {0x00FF00, 0x00FF00},
  };
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    for (const ColourCase& c : cases) {
      SCOPED_TRACE(c.chosen);
      settings::SettingsChoice s = Unchanged(window, time_.target());
      s.textColour = c.chosen;
      settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

      EXPECT_EQ(window.Style().textColour, c.used);
      EXPECT_EQ(SettingsOf(folder_).colour, c.used);
      // The digits are drawn in that colour, which the colour key shows.
      EXPECT_TRUE(
          win_test::Shows(window.hwnd(), window.Style(), SecondsText(time_)));
      EXPECT_GT(ShownPixels(window.hwnd(), c.used), 0);
    }
  });
}

TEST_F(ApplySettings, ANewFontResizesTheWindowFromItsTopLeftCornerAndIsSaved) {
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    const RECT before = WindowRectOf(window.hwnd());
    const LONG heights[] = {-120, -20};
    for (LONG height : heights) {
      SCOPED_TRACE(height);
      settings::SettingsChoice s = Unchanged(window, time_.target());
      s.font = FontOfHeight(window, height);
      s.font.lfUnderline = 1;
      settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

      const RECT after = WindowRectOf(window.hwnd());
      EXPECT_EQ(after.left, before.left);
      EXPECT_EQ(after.top, before.top);
      if (height == -120) {
        EXPECT_GT(after.right - after.left, before.right - before.left);
        EXPECT_GT(after.bottom - after.top, before.bottom - before.top);
      } else {
        EXPECT_LT(after.right - after.left, before.right - before.left);
        EXPECT_LT(after.bottom - after.top, before.bottom - before.top);
      }
      // Fitted to its number, drawn in the new font.
      EXPECT_TRUE(
          win_test::Shows(window.hwnd(), window.Style(), SecondsText(time_)));

      const LOGFONTW held = window.Style().font;
      EXPECT_EQ(held.lfHeight, height);
      EXPECT_EQ(held.lfUnderline, 1);
      EXPECT_STREQ(held.lfFaceName, s.font.lfFaceName);

      const SettingsRecord saved = SettingsOf(folder_);
      EXPECT_EQ(saved.left, after.left);
      EXPECT_EQ(saved.top, after.top);
      EXPECT_EQ(saved.right, after.right);
      EXPECT_EQ(saved.bottom, after.bottom);
      EXPECT_EQ(saved.font, ToFontRecord(held));
    }
  });
}

// Right after the confirmation the window shows the number it showed
// before, in the new style; the number for the new target comes with the
// next tick.
TEST_F(ApplySettings,
       TheOldNumberTakesTheNewStyleAndTheNewTargetComesAtTheNextTick) {
  constexpr COLORREF kBlue = RGB(0, 0, 255);
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    // A target 30 seconds on from the one shown: the seconds differ by 30.
    const std::wstring shown = SecondsText(time_);
    settings::SettingsChoice s = Unchanged(window, time_.target());
    s.textColour = kBlue;
    s.datePart = AddDays(time_.target().Load(), 30.0 / 86400.0);
    s.timePart = s.datePart;
    settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

    EXPECT_EQ(window.Style().textColour, kBlue);
    EXPECT_TRUE(win_test::Shows(window.hwnd(), window.Style(), shown));
    EXPECT_GT(ShownPixels(window.hwnd(), kBlue), 0);
    EXPECT_EQ(ShownPixels(window.hwnd(), kDefaultTextColour), 0);

    // The next tick, whenever it comes (the clock may pass a second
    // meanwhile): the first timer message after the confirmation, which a
    // window that ticks comes with within a fraction of a second.
    ASSERT_TRUE(win_test::DispatchUntil(
        [&](const MSG& msg) {
          return msg.message == WM_TIMER && msg.hwnd == window.hwnd();
        },
        kTickBound))
        << "no tick of the window within " << kTickBound << " ms";
    const std::wstring next = SecondsText(time_);
    ASSERT_NE(next, shown);
    EXPECT_TRUE(win_test::Shows(window.hwnd(), window.Style(), next))
        << "the next tick did not bring the new number";
    EXPECT_GT(ShownPixels(window.hwnd(), kBlue), 0);
  });
}

// ---------------------------------------------------------------------------
// Files that cannot be written.

TEST_F(ApplySettings,
       ReadOnlyTargetFileGivesTwoBoxesAndTheWindowIsStillRestyled) {
  MakeReadOnly(folder_ / L"T.dat");
  HWND owner = nullptr;
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    owner = window.hwnd();
    settings::SettingsChoice s = Unchanged(window, time_.target());
    s.datePart = FromParts(2026, 6, 1, 0, 0, 0);
    s.textColour = 0x00AA00;
    s.font = FontOfHeight(window, -90);
    settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

    // All four windows go on with the new target; the file keeps the old.
    EXPECT_EQ(time_.target().Load().date,
              FromParts(2026, 6, 1, 12, 34, 56).date);
    EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), kOldTargetText);
    EXPECT_EQ(window.Style().textColour, 0x00AA00u);
    EXPECT_EQ(window.Style().font.lfHeight, -90);
    EXPECT_EQ(SettingsOf(folder_).colour, 0x00AA00u);
    EXPECT_EQ(SettingsOf(folder_).font.height, -90);
  });
  const std::wstring report = FileErrorText(
      win::FileError(win::FileErrorKind::AccessDenied, folder_ / L"T.dat"));
  ASSERT_EQ(Boxes().size(), 2u);
  EXPECT_EQ(Boxes()[0].text, SaveFailedText());
  EXPECT_EQ(Boxes()[1].text, report);
  for (const Box& box : Boxes()) EXPECT_EQ(box.owner, owner);
}

TEST_F(ApplySettings,
       UnwritableSettingsFileGivesOneBoxAndTheWindowKeepsItsNewStyle) {
  HWND owner = nullptr;
  std::string savedBefore;
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    owner = window.hwnd();
    savedBefore = ReadBytes(folder_ / L"Miao.dat");
    MakeReadOnly(folder_ / L"Miao.dat");
    settings::SettingsChoice s = Unchanged(window, time_.target());
    s.datePart = FromParts(2027, 7, 7, 0, 0, 0);
    s.textColour = 0x0000AA;
    s.font = FontOfHeight(window, -100);
    const RECT before = WindowRectOf(window.hwnd());
    settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);

    EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), "2027-7-7-12:34:56");
    EXPECT_EQ(window.Style().textColour, 0xAAu);
    EXPECT_GT(WindowRectOf(window.hwnd()).bottom - before.top,
              before.bottom - before.top);
    EXPECT_EQ(ReadBytes(folder_ / L"Miao.dat"), savedBefore);
  });
  ASSERT_EQ(Boxes().size(), 1u);
  EXPECT_EQ(Boxes()[0].text, SaveFailedText());
  EXPECT_EQ(Boxes()[0].owner, owner);
}

// The boxes come in the order of the steps: the target is stored before
// T.dat is written, the window is restyled and resized only after the T.dat
// report, and saved after that.
TEST_F(ApplySettings, BothFilesFailingGiveThreeBoxesInTheOrderOfTheSteps) {
  MakeReadOnly(folder_ / L"T.dat");
  const TargetTime newTarget = FromParts(2028, 8, 8, 12, 34, 56);
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    MakeReadOnly(folder_ / L"Miao.dat");
    RecordedBoxes::Annotate([&] {
      const bool stored = time_.target().Load().date == newTarget.date;
      const bool restyled = window.Style().textColour == 0x00AA00 &&
                            window.Style().font.lfHeight == -90;
      // Fitted to the number in the new font, which is over 80 pixels
      // high (the old one is less).
      const bool resized =
          WindowRectOf(window.hwnd()).bottom - WindowRectOf(window.hwnd()).top >
          80;
      return std::wstring(stored ? L"stored" : L"old target") +
             (restyled ? L", restyled" : L", old style") +
             (resized ? L", resized" : L", old size");
    });
    settings::SettingsChoice s = Unchanged(window, time_.target());
    s.datePart = newTarget;
    s.textColour = 0x00AA00;
    s.font = FontOfHeight(window, -90);
    settings::ApplySettings(window, time_.target(), folder_ / L"T.dat", s);
    RecordedBoxes::Annotate(nullptr);
  });
  ASSERT_EQ(Boxes().size(), 3u);
  EXPECT_EQ(Boxes()[0].text, SaveFailedText());
  EXPECT_EQ(Boxes()[0].note, L"stored, old style, old size");
  EXPECT_EQ(Boxes()[1].text,
            FileErrorText(win::FileError(win::FileErrorKind::AccessDenied,
                                         folder_ / L"T.dat")));
  EXPECT_EQ(Boxes()[1].note, L"stored, old style, old size");
  EXPECT_EQ(Boxes()[2].text, SaveFailedText());
  EXPECT_EQ(Boxes()[2].note, L"stored, restyled, resized");
}

// ---------------------------------------------------------------------------
// The whole right-button handler, with the settings dialog driven by its
// controls.

using win_test::DialogDriver;
using win_test::PostKey;

using ShowSettingsTest = ApplySettings;

TEST_F(ShowSettingsTest,
       OpensOnTheTargetAndConfirmingUnchangedRewritesBothFiles) {
  // Leading zeros read the same target; the rewrite drops them.
  WriteBytes(folder_ / L"T.dat", "2024-01-04-12:34:56");
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    // A white given to the window is used as it is until the dialog
    // confirms it.
    WindowStyle white = window.Style();
    white.textColour = 0xFFFFFF;
    window.ApplyStyle(white);
    const LOGFONTW font = window.Style().font;
    DialogDriver action(window.hwnd(), [&](HWND dialog) {
      EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
      for (int id : {IDC_DATE_PICKER, IDC_TIME_PICKER}) {
        const SYSTEMTIME st = win_test::PickerValue(GetDlgItem(dialog, id));
        EXPECT_EQ(st.wYear, 2024);
        EXPECT_EQ(st.wMonth, 1);
        EXPECT_EQ(st.wDay, 4);
        EXPECT_EQ(st.wHour, 12);
        EXPECT_EQ(st.wMinute, 34);
        EXPECT_EQ(st.wSecond, 56);
      }
      win_test::Press(dialog, IDOK);
    });
    settings::ShowSettings(window, time_.target(), folder_ / L"T.dat");
    EXPECT_TRUE(action.done());
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
    EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), kOldTargetText);
    EXPECT_EQ(window.Style().textColour, 0xFEFEFEu);
    EXPECT_EQ(SettingsOf(folder_).colour, 0xFEFEFEu);
    EXPECT_EQ(SettingsOf(folder_).font, ToFontRecord(font));
  });
  EXPECT_TRUE(Boxes().empty());
}

// While its settings dialog is open the clicked window takes no mouse
// input (it is disabled, so it can be neither dragged nor right-clicked
// again) and goes on ticking in its old style: a second on its clock shows
// at once.
TEST_F(ShowSettingsTest,
       TheWindowKeepsTickingInItsOldStyleWhileItsDialogIsOpen) {
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    const COLORREF colour = window.Style().textColour;
    DialogDriver action(window.hwnd(), [&](HWND dialog) {
      EXPECT_FALSE(IsWindowEnabled(window.hwnd()));
      const std::wstring shown = SecondsText(time_);
      time_.Advance(1);
      const std::wstring next = SecondsText(time_);
      ASSERT_NE(next, shown);
      const auto ticked = [&] {
        return win_test::Shows(window.hwnd(), window.Style(), next);
      };
      EXPECT_TRUE(win_test::PumpUntil(ticked, kTickBound))
          << "no tick while open";
      EXPECT_EQ(window.Style().textColour, colour);
      EXPECT_GT(ShownPixels(window.hwnd(), colour), 0);
      PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    settings::ShowSettings(window, time_.target(), folder_ / L"T.dat");
    EXPECT_TRUE(action.done());
    EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
  });
  EXPECT_TRUE(Boxes().empty());
}

struct OnePickerCase {
  const char* name;
  int picker;
  SYSTEMTIME set;        // what the user puts into that picker
  const char* expected;  // T.dat afterwards
};

// Only the date of the date picker and the time of the time picker reach
// the target: the other half of each picker's value is never used.
TEST_F(ShowSettingsTest, ChangingOnePickerKeepsTheOtherHalfOfTheTarget) {
  const OnePickerCase cases[] = {
      {"date picker",
       IDC_DATE_PICKER,
       {2025, 12, 0, 31, 3, 4, 5, 0},
       "2025-12-31-12:34:56"},
      {"time picker",
       IDC_TIME_PICKER,
       {2030, 6, 0, 15, 23, 0, 9, 0},
       "2024-1-4-23:0:9"},
  };
  for (const OnePickerCase& c : cases) {
    SCOPED_TRACE(c.name);
    time_.target().Store(kOldTarget);
    LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
      DialogDriver action(window.hwnd(), [&c](HWND dialog) {
        win_test::SetPickerValue(GetDlgItem(dialog, c.picker), c.set);
        win_test::Press(dialog, IDOK);
      });
      settings::ShowSettings(window, time_.target(), folder_ / L"T.dat");
      EXPECT_TRUE(action.done());
    });
    EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), c.expected);
    EXPECT_EQ(TargetText(time_.target().Load()), c.expected);
  }
  EXPECT_TRUE(Boxes().empty());
}

// An Invalid target leaves both pickers on the current moment, which
// confirming makes the target.
TEST_F(ShowSettingsTest, ConfirmingOverAnInvalidTargetTakesNow) {
  time_.target().Store(FromParts(2024, 2, 30, 0, 0, 0));
  ASSERT_EQ(time_.target().Load().status, DateStatus::Invalid);
  TargetTime before, after;
  LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
    before = Now();
    DialogDriver action(window.hwnd(),
                        [](HWND dialog) { win_test::Press(dialog, IDOK); });
    settings::ShowSettings(window, time_.target(), folder_ / L"T.dat");
    after = Now();
    EXPECT_TRUE(action.done());
  });
  const TargetTime stored = time_.target().Load();
  EXPECT_EQ(stored.status, DateStatus::Valid);
  EXPECT_GE(stored.date, before.date - 1e-9);
  EXPECT_LE(stored.date, after.date + 1e-9);
  EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), TargetText(stored));
}

TEST_F(ShowSettingsTest, CancellingChangesNothingAndWritesNothing) {
  const std::function<void(HWND)> cancels[] = {
      [](HWND) { PostKey(GetFocus(), VK_ESCAPE); },
      [](HWND dialog) { PostMessageW(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
  };
  for (const auto& cancel : cancels) {
    LiveWindow::Run(folder_, time_, [&](DisplayWindow& window) {
      const std::string savedBefore = ReadBytes(folder_ / L"Miao.dat");
      const COLORREF colour = window.Style().textColour;
      const LONG height = window.Style().font.lfHeight;
      DialogDriver action(window.hwnd(), [&](HWND dialog) {
        const SYSTEMTIME st = {2031, 1, 0, 2, 3, 4, 5, 0};
        win_test::SetPickerValue(GetDlgItem(dialog, IDC_DATE_PICKER), st);
        win_test::SetPickerValue(GetDlgItem(dialog, IDC_TIME_PICKER), st);
        cancel(dialog);
      });
      settings::ShowSettings(window, time_.target(), folder_ / L"T.dat");
      EXPECT_TRUE(action.done());
      EXPECT_TRUE(IsWindowEnabled(window.hwnd()));
      EXPECT_EQ(window.Style().textColour, colour);
      EXPECT_EQ(window.Style().font.lfHeight, height);
      EXPECT_EQ(ReadBytes(folder_ / L"Miao.dat"), savedBefore);
    });
    EXPECT_EQ(ReadBytes(folder_ / L"T.dat"), kOldTargetText);
    EXPECT_EQ(time_.target().Load().date, kOldTarget.date);
  }
  EXPECT_TRUE(Boxes().empty());
}

}  // namespace
