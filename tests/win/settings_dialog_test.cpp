// The settings dialog as the system builds it from template 132 and as it
// behaves while shown: controls, focus, placement over its owner, and the
// exchange of the two pickers on OK and on cancel.
#include "settings/settings_dialog.h"

#include <windows.h>

#include <commctrl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <cwctype>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "res/resource.h"
#include "settings/choosers.h"
#include "settings/picker_time.h"
#include "tests/win/child_windows.h"
#include "tests/win/dialog_template.h"
#include "tests/win/requirements.h"
#include "tests/win/win_test_support.h"
#include "time/now.h"
#include "time/target_time.h"

namespace {

// ---------------------------------------------------------------------------
// The template as stored in the program.

using win_test::ClassOf;
using win_test::DialogTemplate;
using win_test::ItemTemplate;
using win_test::OwnerWindow;
using win_test::PickerValue;
using win_test::PostKey;
using win_test::Press;
using win_test::SetPickerValue;
using win_test::TextOf;

struct ExpectedControl {
  int id;
  const wchar_t* className;  // as registered
  const wchar_t* text;
  short x, y, cx, cy;
  DWORD style;
};

// The controls in template order, which is also the tab order.
const ExpectedControl kControls[] = {
    {IDOK, L"Button", L"确        定", 21, 112, 90, 17, 0x50010000},
    {IDC_FONT_BUTTON, L"Button", L"字体设置", 21, 11, 90, 17, 0x50010000},
    {IDC_COLOUR_BUTTON, L"Button", L"颜色设置", 21, 31, 90, 17, 0x50010000},
    {IDC_DATE_PICKER, L"SysDateTimePick32", L"", 21, 69, 90, 15, 0x50010024},
    {-1, L"Static", L"目标日期时间", 21, 55, 90, 8, 0x50020000},
    {IDC_TIME_PICKER, L"SysDateTimePick32", L"", 21, 86, 90, 15, 0x50010029},
};

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

TEST(SettingsDialogTemplate, IsStoredInChineseWithItsSixControls) {
  const DialogTemplate d = win_test::ProgramDialogTemplate(IDD_DLG_SET);

  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.signature, 0xFFFF);  // an extended template
  EXPECT_EQ(d.style, 0x80C800C8u);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, 134);
  EXPECT_EQ(d.cy, 181);
  EXPECT_EQ(d.menu, L"");
  EXPECT_EQ(d.className, L"");
  EXPECT_EQ(d.caption, L"设置");
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.weight, 400);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charSet, 1);
  EXPECT_EQ(d.typeface, L"MS Shell Dlg");

  ASSERT_EQ(d.items.size(), std::size(kControls));
  for (size_t i = 0; i < d.items.size(); ++i) {
    const ItemTemplate& item = d.items[i];
    const ExpectedControl& want = kControls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.id, static_cast<DWORD>(want.id));
    EXPECT_EQ(item.className, Lower(want.className));
    EXPECT_EQ(item.text, want.text);
    EXPECT_EQ(item.x, want.x);
    EXPECT_EQ(item.y, want.y);
    EXPECT_EQ(item.cx, want.cx);
    EXPECT_EQ(item.cy, want.cy);
    EXPECT_EQ(item.style, want.style);
    EXPECT_EQ(item.exStyle, 0u);
  }
}

// ---------------------------------------------------------------------------
// The dialog on screen.

// Both pickers on the current moment, as in a program whose target is now.
settings::SettingsChoice StartingNow() {
  settings::SettingsChoice start;
  start.datePart = Now();
  start.timePart = start.datePart;
  return start;
}

settings::SettingsChoice StartingAt(const TargetTime& datePart,
                                    const TargetTime& timePart) {
  settings::SettingsChoice start = StartingNow();
  start.datePart = datePart;
  start.timePart = timePart;
  return start;
}

RECT WorkAreaOf(HWND hwnd) {
  MONITORINFO mi = {};
  mi.cbSize = sizeof(mi);
  GetMonitorInfoW(MonitorFromWindow(hwnd, MONITOR_DEFAULTTONEAREST), &mi);
  return mi.rcWork;
}

// Six calendar fields of a picker or a TargetTime, for comparisons.
struct Fields {
  int year, month, day, hour, minute, second;
  bool operator==(const Fields& o) const {
    return year == o.year && month == o.month && day == o.day &&
           hour == o.hour && minute == o.minute && second == o.second;
  }
};
std::ostream& operator<<(std::ostream& os, const Fields& f) {
  return os << f.year << '-' << f.month << '-' << f.day << ' ' << f.hour << ':'
            << f.minute << ':' << f.second;
}
Fields FieldsOf(const SYSTEMTIME& st) {
  return {st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond};
}
Fields FieldsOf(const TargetTime& t) {
  return {YearOf(t), MonthOf(t), DayOf(t), HourOf(t), MinuteOf(t), SecondOf(t)};
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const RECT work = WorkAreaOf(GetDesktopWindow());
    const LONG cx = (work.left + work.right) / 2;
    const LONG cy = (work.top + work.bottom) / 2;
    owner_ =
        std::make_unique<OwnerWindow>(RECT{cx - 60, cy - 40, cx + 60, cy + 40});
    ASSERT_NE(owner_->get(), nullptr);
  }

  std::unique_ptr<OwnerWindow> owner_;
};

// Runs `dialog` over `owner` with `whenShown` run on it once it is on
// screen, inside its modal loop; `whenShown` ends it (or posts what does).
INT_PTR ShowWith(SettingsDialog& dialog, HWND owner,
                 std::function<void(HWND)> whenShown) {
  win_test::DialogDriver driver(owner, std::move(whenShown));
  const INT_PTR result = dialog.DoModal(owner);
  EXPECT_TRUE(driver.done()) << "the dialog ended before it was on screen";
  return result;
}

TEST_F(SettingsDialogTest, ShowsTheTemplatesControlsWithFocusOnOk) {
  SettingsDialog dialog(StartingNow());
  const auto whenShown = [](HWND dlg) {
    EXPECT_EQ(TextOf(dlg), L"设置");
    const LONG style = GetWindowLongW(dlg, GWL_STYLE);
    EXPECT_EQ(style & 0x80C800C8, 0x80C800C8);
    EXPECT_TRUE(style & WS_VISIBLE);
    EXPECT_FALSE(style & WS_CHILD);

    // Children in creation order, which is the template order.
    const std::vector<HWND> children = child_windows::Children(dlg);
    ASSERT_EQ(children.size(), std::size(kControls))
        << "not the template's controls";
    for (size_t i = 0; i < children.size(); ++i) {
      const ExpectedControl& want = kControls[i];
      const HWND child = children[i];
      SCOPED_TRACE(want.id);
      EXPECT_EQ(GetDlgCtrlID(child), want.id);
      EXPECT_EQ(ClassOf(child), want.className);
      if (want.id != IDC_DATE_PICKER && want.id != IDC_TIME_PICKER) {
        EXPECT_EQ(TextOf(child), want.text);
      }
      DWORD style = GetWindowLongW(child, GWL_STYLE);
      // Focus on a push button makes the dialog manager show it as the
      // default button; the template itself has plain push buttons.
      if (want.id == IDOK) style &= ~DWORD{BS_DEFPUSHBUTTON};
      EXPECT_EQ(style, want.style);
    }

    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, IDOK));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDCANCEL);
}

TEST_F(SettingsDialogTest, OpensCentredOverItsOwnerAndDisablesIt) {
  SettingsDialog dialog(StartingNow());
  const HWND owner = owner_->get();
  const auto whenShown = [owner](HWND dlg) {
    const RECT o = win_test::WindowRectOf(owner);
    const RECT d = win_test::WindowRectOf(dlg);
    EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
    EXPECT_EQ(GetWindow(dlg, GW_OWNER), owner);
    EXPECT_FALSE(IsWindowEnabled(owner));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(ShowWith(dialog, owner, whenShown), IDCANCEL);
  EXPECT_TRUE(IsWindowEnabled(owner));
}

TEST_F(SettingsDialogTest, StaysInsideTheWorkAreaWhenItsOwnerIsAtAnEdge) {
  const RECT work = WorkAreaOf(owner_->get());
  const RECT corners[] = {
      {work.right - 50, work.bottom - 30, work.right + 40, work.bottom + 20},
      {work.left - 80, work.top - 60, work.left + 20, work.top + 10},
  };
  for (const RECT& at : corners) {
    OwnerWindow owner(at);
    SettingsDialog dialog(StartingNow());
    const auto whenShown = [work](HWND dlg) {
      const RECT d = win_test::WindowRectOf(dlg);
      EXPECT_GE(d.left, work.left);
      EXPECT_GE(d.top, work.top);
      EXPECT_LE(d.right, work.right);
      EXPECT_LE(d.bottom, work.bottom);
      PostMessageW(dlg, WM_CLOSE, 0, 0);
    };
    EXPECT_EQ(ShowWith(dialog, owner.get(), whenShown), IDCANCEL);
  }
}

TEST_F(SettingsDialogTest, PickersReceiveTheFullDateAndTimeOfEachMember) {
  SettingsDialog dialog(StartingAt(FromParts(2031, 7, 15, 8, 9, 10),
                                   FromParts(2029, 2, 3, 21, 22, 23)));
  const auto whenShown = [](HWND dlg) {
    EXPECT_EQ(FieldsOf(PickerValue(GetDlgItem(dlg, IDC_DATE_PICKER))),
              (Fields{2031, 7, 15, 8, 9, 10}));
    EXPECT_EQ(FieldsOf(PickerValue(GetDlgItem(dlg, IDC_TIME_PICKER))),
              (Fields{2029, 2, 3, 21, 22, 23}));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDCANCEL);
}

TEST_F(SettingsDialogTest, AnInvalidTargetLeavesThePickersShowingNow) {
  const TargetTime invalid = FromParts(2024, 2, 30, 0, 0, 0);
  ASSERT_EQ(invalid.status, DateStatus::Invalid);
  SettingsDialog dialog(StartingAt(invalid, invalid));
  const TargetTime before = Now();
  const auto whenShown = [](HWND) { PostKey(GetFocus(), VK_RETURN); };
  ASSERT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDOK);
  const TargetTime after = Now();

  for (const TargetTime& t :
       {dialog.choice().datePart, dialog.choice().timePart}) {
    EXPECT_EQ(t.status, DateStatus::Valid);
    EXPECT_GE(t.date, before.date - 1e-9);
    EXPECT_LE(t.date, after.date + 1e-9);
  }
}

struct CloseCase {
  const char* name;
  std::function<void(HWND)> close;
  INT_PTR result;
};

// What the user changed in the pickers comes back only through OK; Enter
// on a picker is OK, Escape and the close box are a cancel.
TEST_F(SettingsDialogTest,
       OkReadsBothPickersAndEveryOtherWayOutKeepsTheMembers) {
  const CloseCase cases[] = {
      {"OK button clicked", [](HWND dlg) { Press(dlg, IDOK); }, IDOK},
      {"Enter on the time picker",
       [](HWND dlg) {
         const HWND picker = GetDlgItem(dlg, IDC_TIME_PICKER);
         SetFocus(picker);
         PostKey(picker, VK_RETURN);
       },
       IDOK},
      {"Enter on OK",
       [](HWND dlg) { PostKey(GetDlgItem(dlg, IDOK), VK_RETURN); }, IDOK},
      {"Escape", [](HWND dlg) { PostKey(GetDlgItem(dlg, IDOK), VK_ESCAPE); },
       IDCANCEL},
      {"close box",
       [](HWND dlg) { PostMessageW(dlg, WM_SYSCOMMAND, SC_CLOSE, 0); },
       IDCANCEL},
  };
  for (const CloseCase& c : cases) {
    SCOPED_TRACE(c.name);
    const TargetTime seed = FromParts(2030, 6, 7, 8, 9, 10);
    SettingsDialog dialog(StartingAt(seed, seed));
    const auto whenShown = [&c](HWND dlg) {
      // The user picks another date, and another time of day; each picker
      // keeps the other half of the value it was given.
      SetPickerValue(GetDlgItem(dlg, IDC_DATE_PICKER),
                     {2031, 12, 0, 25, 8, 9, 10, 0});
      SetPickerValue(GetDlgItem(dlg, IDC_TIME_PICKER),
                     {2030, 6, 0, 7, 23, 45, 1, 0});
      c.close(dlg);
    };
    ASSERT_EQ(ShowWith(dialog, owner_->get(), whenShown), c.result);
    if (c.result == IDOK) {
      EXPECT_EQ(FieldsOf(dialog.choice().datePart),
                (Fields{2031, 12, 25, 8, 9, 10}));
      EXPECT_EQ(FieldsOf(dialog.choice().timePart),
                (Fields{2030, 6, 7, 23, 45, 1}));
    } else {
      EXPECT_EQ(FieldsOf(dialog.choice().datePart), FieldsOf(seed));
      EXPECT_EQ(FieldsOf(dialog.choice().timePart), FieldsOf(seed));
    }
  }
}

// Tells the dialog that a picker changed, as the picker does when the user
// picks a value, here the one it already shows.
void NotifyChange(HWND dialog, int id) {
  NMDATETIMECHANGE change = {};
  change.nmhdr.hwndFrom = GetDlgItem(dialog, id);
  change.nmhdr.idFrom = static_cast<UINT_PTR>(id);
  change.nmhdr.code = DTN_DATETIMECHANGE;
  change.dwFlags = GDT_VALID;
  change.st = PickerValue(change.nmhdr.hwndFrom);
  SendMessageW(dialog, WM_NOTIFY, static_cast<WPARAM>(id),
               reinterpret_cast<LPARAM>(&change));
}

struct UntouchedCase {
  const char* name;
  std::function<void(HWND)> edit;  // what the user does before OK
  bool dateCounts;                 // the date picker's value replaces the start
  bool timeCounts;
};

// A picker counts only once the user has changed it (a change notification,
// or a value that differs from the one it was given); one left alone gives
// back its part of the start, also of a target before the pickers' first
// date, which the date picker cannot show (it stays on now).
TEST_F(SettingsDialogTest, OnlyAChangedPickerReplacesItsPartOfTheStart) {
  const TargetTime start = FromParts(1500, 6, 7, 12, 34, 56);
  const UntouchedCase cases[] = {
      {"untouched", [](HWND) {}, false, false},
      {"date picker changed",
       [](HWND dlg) {
         SetPickerValue(GetDlgItem(dlg, IDC_DATE_PICKER),
                        {2031, 12, 0, 25, 1, 2, 3, 0});
       },
       true, false},
      {"time picker changed",
       [](HWND dlg) {
         SYSTEMTIME st = PickerValue(GetDlgItem(dlg, IDC_TIME_PICKER));
         st.wHour = 7;
         SetPickerValue(GetDlgItem(dlg, IDC_TIME_PICKER), st);
       },
       false, true},
      {"date picker picked again on the day it shows",
       [](HWND dlg) { NotifyChange(dlg, IDC_DATE_PICKER); }, true, false},
  };
  for (const UntouchedCase& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsDialog dialog(StartingAt(start, start));
    Fields date{}, time{};
    const auto whenShown = [&](HWND dlg) {
      c.edit(dlg);
      date = FieldsOf(PickerValue(GetDlgItem(dlg, IDC_DATE_PICKER)));
      time = FieldsOf(PickerValue(GetDlgItem(dlg, IDC_TIME_PICKER)));
      Press(dlg, IDOK);
    };
    ASSERT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDOK);
    EXPECT_NE(date.year, 1500)
        << "the case needs a date the picker cannot hold";
    EXPECT_EQ(FieldsOf(dialog.choice().datePart),
              c.dateCounts ? date : FieldsOf(start));
    EXPECT_EQ(FieldsOf(dialog.choice().timePart),
              c.timeCounts ? time : FieldsOf(start));
  }
}

// ---------------------------------------------------------------------------
// The two choosers, opened from the dialog's buttons.

using win_test::kBlueEdit;
using win_test::kDefineCustomColours;
using win_test::kFontFaceBox;
using win_test::kFontSizeBox;
using win_test::kGreenEdit;
using win_test::kRedEdit;
using win_test::kStrikeOutCheck;
using win_test::kUnderlineCheck;

// Opens a chooser over `dlg` with `open(dlg)` and runs `act` on it once it
// is on screen, inside the chooser's own modal loop; `act` must close the
// chooser. True when `act` ran.
bool RunChooser(HWND dlg, const std::function<void(HWND)>& open,
                std::function<void(HWND)> act) {
  win_test::DialogDriver driver(dlg, [dlg, &act](HWND chooser) {
    EXPECT_FALSE(IsWindowEnabled(dlg)) << "the chooser is not modal";
    act(chooser);
  });
  open(dlg);
  return driver.done();
}

// The chooser behind one of the dialog's buttons.
bool RunChooser(HWND dlg, int button, std::function<void(HWND)> act) {
  return RunChooser(
      dlg, [button](HWND owner) { Press(owner, button); }, std::move(act));
}

int CALLBACK TakeTrueTypeFace(const LOGFONTW* lf, const TEXTMETRICW*,
                              DWORD type, LPARAM lp) {
  if (!(type & TRUETYPE_FONTTYPE) || lf->lfFaceName[0] == L'@') return 1;
  *reinterpret_cast<std::wstring*>(lp) = lf->lfFaceName;
  return 0;
}

// A face the font chooser lists: a horizontal screen font of this machine.
std::wstring AnInstalledFace() {
  std::wstring face;
  LOGFONTW query = {};
  query.lfCharSet = DEFAULT_CHARSET;
  const HDC screen = GetDC(nullptr);
  EnumFontFamiliesExW(screen, &query, &TakeTrueTypeFace,
                      reinterpret_cast<LPARAM>(&face), 0);
  ReleaseDC(nullptr, screen);
  return face;
}

LOGFONTW TwentyPointFont(const std::wstring& face) {
  LOGFONTW lf = {};
  const HDC screen = GetDC(nullptr);
  lf.lfHeight = -MulDiv(20, GetDeviceCaps(screen, LOGPIXELSY), 72);
  ReleaseDC(nullptr, screen);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return lf;
}

// The font chooser starts from the dialog's font and offers the effects;
// what the user confirms there replaces the dialog's font, and a cancelled
// chooser leaves it alone, however it was changed before cancelling.
TEST_F(SettingsDialogTest, FontChooserStartsOnTheFontAndOnlyItsOkReplacesIt) {
  const std::wstring face = AnInstalledFace();
  ASSERT_FALSE(face.empty()) << "no TrueType font installed";
  const LOGFONTW start = TwentyPointFont(face);
  settings::SettingsChoice choice = StartingNow();
  choice.font = start;
  SettingsDialog dialog(choice);
  const auto whenShown = [&dialog, &start, &face](HWND dlg) {
    EXPECT_TRUE(RunChooser(dlg, IDC_FONT_BUTTON, [&face](HWND chooser) {
      EXPECT_EQ(TextOf(GetDlgItem(chooser, kFontFaceBox)), face);
      EXPECT_EQ(TextOf(GetDlgItem(chooser, kFontSizeBox)), L"20");
      Press(chooser, kUnderlineCheck);
      Press(chooser, IDCANCEL);
    }));
    EXPECT_EQ(dialog.choice().font.lfUnderline, 0);

    EXPECT_TRUE(RunChooser(dlg, IDC_FONT_BUTTON, [](HWND chooser) {
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(chooser, kStrikeOutCheck)));
      EXPECT_TRUE(IsWindowVisible(GetDlgItem(chooser, kUnderlineCheck)));
      Press(chooser, kUnderlineCheck);
      Press(chooser, IDOK);
    }));
    EXPECT_EQ(dialog.choice().font.lfUnderline, 1);
    EXPECT_EQ(dialog.choice().font.lfStrikeOut, 0);
    EXPECT_EQ(dialog.choice().font.lfHeight, start.lfHeight);
    EXPECT_EQ(std::wstring(dialog.choice().font.lfFaceName), face);

    // Opened again, it starts from the latest choice.
    EXPECT_TRUE(RunChooser(dlg, IDC_FONT_BUTTON, [](HWND chooser) {
      EXPECT_EQ(
          SendMessageW(GetDlgItem(chooser, kUnderlineCheck), BM_GETCHECK, 0, 0),
          BST_CHECKED);
      Press(chooser, IDCANCEL);
    }));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDCANCEL);
}

std::wstring Number(int n) { return std::to_wstring(n); }

// The colour chooser starts folded on the dialog's colour, with the custom
// colours of the process; OK hands back its colour, cancel leaves the
// dialog's colour alone.
TEST_F(SettingsDialogTest,
       ColourChooserStartsFoldedOnTheColourAndOnlyItsOkReplacesIt) {
  const COLORREF start = RGB(0x12, 0x34, 0x56);
  settings::SettingsChoice choice = StartingNow();
  choice.textColour = start;
  SettingsDialog dialog(choice);
  const auto whenShown = [&dialog](HWND dlg) {
    EXPECT_TRUE(RunChooser(dlg, IDC_COLOUR_BUTTON, [](HWND chooser) {
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(chooser, kDefineCustomColours)))
          << "the chooser opened with its custom-colour area unfolded";
      EXPECT_EQ(TextOf(GetDlgItem(chooser, kRedEdit)), Number(0x12));
      EXPECT_EQ(TextOf(GetDlgItem(chooser, kGreenEdit)), Number(0x34));
      EXPECT_EQ(TextOf(GetDlgItem(chooser, kBlueEdit)), Number(0x56));
      Press(chooser, IDCANCEL);
    }));
    EXPECT_EQ(dialog.choice().textColour, RGB(0x12, 0x34, 0x56));

    // The chooser itself, over the dialog. Black is where the chooser
    // starts anyway, and OK keeps it.
    COLORREF colour = 0;
    EXPECT_TRUE(RunChooser(
        dlg,
        [&colour](HWND owner) { settings::ChooseColourFor(owner, colour); },
        [](HWND chooser) {
          EXPECT_EQ(TextOf(GetDlgItem(chooser, kRedEdit)), L"0");
          Press(chooser, IDOK);
        }));
    EXPECT_EQ(colour, 0u);

    colour = RGB(200, 100, 50);
    EXPECT_TRUE(RunChooser(
        dlg,
        [&colour](HWND owner) { settings::ChooseColourFor(owner, colour); },
        [](HWND chooser) { Press(chooser, IDOK); }));
    EXPECT_EQ(colour, RGB(200, 100, 50));
    PostMessageW(dlg, WM_CLOSE, 0, 0);
  };
  EXPECT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDCANCEL);
}

// A chooser whose library cannot be loaded does not open, and its button
// changes nothing: the dialog stays up and enabled, owns no window, and
// keeps its font and colour through OK. These cases need comdlg32.dll that
// cannot be loaded: under Wine with that DLL disabled, as
// tests/win/CMakeLists.txt runs them apart (Windows has no such switch).
using ChoosersMissing = SettingsDialogTest;
const win_test::Requires kNeeds("ChoosersMissing", {&win_test::kNoChoosers});

bool SameFont(const LOGFONTW& a, const LOGFONTW& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST_F(ChoosersMissing, TheButtonsChangeNothing) {
  settings::SettingsChoice start = StartingNow();
  start.font = TwentyPointFont(L"Courier New");
  start.textColour = RGB(0x12, 0x34, 0x56);
  SettingsDialog dialog(start);
  const auto whenShown = [&dialog, &start](HWND dlg) {
    for (const int button : {IDC_FONT_BUTTON, IDC_COLOUR_BUTTON}) {
      SCOPED_TRACE(button);
      Press(dlg, button);  // returns once the chooser would have closed
      EXPECT_TRUE(IsWindowEnabled(dlg));
      EXPECT_TRUE(win_test::OwnedOnScreen(dlg).empty())
          << "a window shows over the dialog";
      EXPECT_TRUE(SameFont(dialog.choice().font, start.font));
      EXPECT_EQ(dialog.choice().textColour, start.textColour);
    }
    Press(dlg, IDOK);
  };
  ASSERT_EQ(ShowWith(dialog, owner_->get(), whenShown), IDOK);
  EXPECT_TRUE(SameFont(dialog.choice().font, start.font));
  EXPECT_EQ(dialog.choice().textColour, start.textColour);
}

}  // namespace
