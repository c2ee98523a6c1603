// A display window run for real, from its dialog template, with its
// settings file in a folder of its own: the first run creates the file, an
// existing file places and styles the window, a file that cannot be used
// gives the defaults and is left alone, and a folder that cannot take the
// file gives the failure report in the unit's order.
#include "display/display_window.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "display/failure_report.h"
#include "display/settings_record.h"
#include "display/time_unit.h"
#include "display/window_font.h"
#include "res/resource.h"
#include "tests/win/dialog_template.h"
#include "tests/win/requirements.h"
#include "tests/win/win_test_support.h"
#include "win/app_message_box.h"
#include "win/file_error.h"

namespace {

using win_test::Box;
using win_test::DefaultLogFont;
using win_test::DefaultRect;
using win_test::ProbeWindow;
using win_test::ReadBytes;
using win_test::RecordBytes;
using win_test::RecordedBoxes;
using win_test::TempFolder;
using win_test::TestTime;
using win_test::WindowRectOf;
using win_test::WriteBytes;

struct UnitCase {
  TimeUnit unit;
  const wchar_t* file;
  int offsetX;
};

const UnitCase kUnits[] = {
    {TimeUnit::Seconds, L"Miao.dat", 400},
    {TimeUnit::Minutes, L"Fen.dat", 300},
    {TimeUnit::Hours, L"Shi.dat", 200},
    {TimeUnit::Days, L"Tian.dat", 100},
};

const char* NameOf(TimeUnit unit) {
  switch (unit) {
    case TimeUnit::Seconds:
      return "Seconds";
    case TimeUnit::Minutes:
      return "Minutes";
    case TimeUnit::Hours:
      return "Hours";
    case TimeUnit::Days:
      break;
  }
  return "Days";
}

// A record a user's earlier run could have saved.
SettingsRecord SavedRecord() {
  LOGFONTW lf{};
  lf.lfHeight = -27;
  lf.lfWeight = 700;
  lf.lfItalic = 1;
  lf.lfCharSet = 134;
  lf.lfQuality = 4;
  lf.lfPitchAndFamily = 0x31;
  wcscpy(lf.lfFaceName, L"Courier New");
  return win_test::RecordOf({50, 60, 350, 160}, 0x00AA5500, lf);
}

// An icon's width and height; 0 x 0 for no icon.
std::pair<LONG, LONG> IconSize(HICON icon) {
  ICONINFO info{};
  if (!icon || !GetIconInfo(icon, &info)) return {0, 0};
  BITMAP bitmap{};
  GetObjectW(info.hbmMask, sizeof bitmap, &bitmap);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  return {bitmap.bmWidth, bitmap.bmHeight};
}

// A first run in a folder that takes no new file.
const win_test::Requires kNeeds("DisplayWindowTest",
                                {&win_test::kUnwritableFolder});

class DisplayWindowTest : public ::testing::Test {
 protected:
  // Every box this test left unchecked fails it.
  void TearDown() override {
    EXPECT_TRUE(boxes_.Take().empty()) << "unexpected message boxes";
  }

  // A target far enough ahead that no number is near a change.
  TestTime time_;
  RecordedBoxes boxes_;
};

// ------------------------------------------------------------ first run

// Four windows start at once on four threads in a folder without settings
// files, as on the program's first run.
// Template 102 as stored: a borderless, topmost, layered popup with a
// taskbar button, no caption, no menu and no controls, in the dialog font.
TEST(DisplayWindowTemplate, IsStoredAsABorderlessLayeredPopup) {
  const win_test::DialogTemplate d =
      win_test::ProgramDialogTemplate(IDD_HORIX_DIALOG);
  EXPECT_EQ(IDD_HORIX_DIALOG, 102);
  EXPECT_EQ(d.version, 1);
  EXPECT_EQ(d.signature, 0xFFFF);  // an extended template
  // WS_POPUP | WS_VISIBLE | DS_SETFOREGROUND | DS_SETFONT | DS_FIXEDSYS |
  // DS_SYSMODAL
  EXPECT_EQ(d.style, 0x9000024Au);
  // WS_EX_LAYERED | WS_EX_APPWINDOW | WS_EX_TOPMOST
  EXPECT_EQ(d.exStyle, 0x000C0008u);
  EXPECT_EQ(d.x, 0);
  EXPECT_EQ(d.y, 0);
  EXPECT_EQ(d.cx, 175);
  EXPECT_EQ(d.cy, 74);
  EXPECT_EQ(d.menu, L"");
  EXPECT_EQ(d.className, L"");
  EXPECT_EQ(d.caption, L"");
  EXPECT_EQ(d.pointSize, 9);
  EXPECT_EQ(d.weight, 0);
  EXPECT_EQ(d.italic, 0);
  EXPECT_EQ(d.charSet, 1);
  EXPECT_EQ(d.typeface, L"MS Shell Dlg");
  EXPECT_TRUE(d.items.empty());
}

TEST_F(DisplayWindowTest, FirstRunCreatesEachUnitsFileAtItsOffset) {
  const RECT screen = DefaultRect();
  TempFolder folder;
  win_test::RunConcurrently(std::size(kUnits), [&](size_t i) {
    const UnitCase& c = kUnits[i];
    SCOPED_TRACE(NameOf(c.unit));
    const RECT offset{c.offsetX, 100, c.offsetX + screen.right,
                      100 + screen.bottom};
    bool timerWasRunning = false;
    RECT afterTick{};
    TestTime time;
    ProbeWindow window(c.unit, folder.path(), time, [&](ProbeWindow& w) {
      // The program's icon, big and small and when dragged minimised: one
      // handle among the three, the program's icon by its size where the
      // handle differs (shared_icon_loaded_twice).
      const LRESULT big = SendMessageW(w.hwnd(), WM_GETICON, ICON_BIG, 0);
      EXPECT_EQ(SendMessageW(w.hwnd(), WM_GETICON, ICON_SMALL, 0), big);
      EXPECT_EQ(SendMessageW(w.hwnd(), WM_QUERYDRAGICON, 0, 0), big);
      const HICON expected =
          LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
      if (reinterpret_cast<HICON>(big) != expected) {
        win_test::kSharedIconLoadedTwice.Use();
      }
      EXPECT_EQ(IconSize(reinterpret_cast<HICON>(big)), IconSize(expected));
      // The image covers the window: erasing leaves the background to the
      // paint (a window larger than its image is filled with the key
      // colour: display_render_test).
      win::DibImage canvas;
      ASSERT_TRUE(canvas.Create(8, 8));
      canvas.Fill(RGB(1, 2, 3));
      {
        const win::DibImage::Dc dc = canvas.GetDC();
        EXPECT_NE(SendMessageW(w.hwnd(), WM_ERASEBKGND,
                               reinterpret_cast<WPARAM>(dc.get()), 0),
                  0);
      }
      EXPECT_EQ(win_test::CountPixels(canvas, RGB(1, 2, 3)), 64);
      // The number drawn before the window was shown is what it shows.
      EXPECT_TRUE(w.PumpUntilShown());
      // The window's own timer ticks: with its clock a day, an hour, a
      // minute and a second on, it shows its new number, from the same
      // top-left corner.
      time.Advance(86400 + 3600 + 60 + 1);
      EXPECT_TRUE(w.PumpUntilShown());
      afterTick = WindowRectOf(w.hwnd());
      timerWasRunning = KillTimer(w.hwnd(), kTickTimerId) != FALSE;
    });
    EXPECT_EQ(window.Run(), IDCANCEL);

    const win_test::InitialState& init = window.initial();
    EXPECT_EQ(init.textColour, kDefaultTextColour);
    EXPECT_EQ(init.font, DefaultLogFont());
    // Before the window is first shown its number is drawn, in an image of
    // the text's size, and the window fits it at its first-run place: no
    // window or image of the screen-wide rectangle is ever made.
    EXPECT_FALSE(init.visible);
    EXPECT_GT(init.numberSize.cx, 0);
    EXPECT_LT(init.numberSize.cx, screen.right);
    EXPECT_LT(init.numberSize.cy, screen.bottom);
    const RECT fitted{offset.left, offset.top, offset.left + init.numberSize.cx,
                      offset.top + init.numberSize.cy};
    EXPECT_EQ(init.windowRect, fitted);
    EXPECT_EQ(init.layeredKey, kKeyColour);
    EXPECT_EQ(init.layeredFlags, static_cast<DWORD>(LWA_COLORKEY));
    EXPECT_TRUE(timerWasRunning);
    EXPECT_EQ(afterTick.left, offset.left);
    EXPECT_EQ(afterTick.top, offset.top);

    // The record holds the screen-wide rectangle at the unit's offset, as
    // every first run has stored it.
    SettingsRecord expected;
    expected.left = offset.left;
    expected.top = offset.top;
    expected.right = offset.right;
    expected.bottom = offset.bottom;
    expected.colour = 255;
    expected.font = ToFontRecord(DefaultLogFont());
    EXPECT_EQ(ReadBytes(folder / c.file), RecordBytes(expected));
  });
  std::vector<std::wstring> names = folder.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Fen.dat", L"Miao.dat",
                                              L"Shi.dat", L"Tian.dat"}));
}

// The next start reads what the first one wrote.
TEST_F(DisplayWindowTest, SecondRunReadsTheFileTheFirstRunWrote) {
  TempFolder folder;
  ProbeWindow first(TimeUnit::Hours, folder.path(), time_, [](ProbeWindow&) {});
  first.Run();
  const std::string written = ReadBytes(folder / L"Shi.dat");

  ProbeWindow second(TimeUnit::Hours, folder.path(), time_,
                     [](ProbeWindow&) {});
  second.Run();
  EXPECT_EQ(second.initial().windowRect, first.initial().windowRect);
  EXPECT_EQ(second.initial().font, first.initial().font);
  EXPECT_EQ(ReadBytes(folder / L"Shi.dat"), written);
}

// ----------------------------------------------------- an existing file

TEST_F(DisplayWindowTest, ExistingFilePlacesAndStylesTheWindow) {
  struct Case {
    const char* name;
    SettingsRecord record;
    std::string tail;  // bytes after the record
    bool readOnly;
  };
  SettingsRecord offScreen = SavedRecord();
  offScreen.left = -5000;
  offScreen.top = -3000;
  offScreen.right = -4900;
  offScreen.bottom = -2950;
  SettingsRecord keyColoured = SavedRecord();
  keyColoured.colour = kKeyColour;  // used as it is: the digits are invisible
  SettingsRecord empty = SavedRecord();
  empty.right = empty.left;  // the number gives the size
  empty.bottom = empty.top;
  const Case cases[] = {
      {"exactly 112 bytes", SavedRecord(), "", false},
      {"longer file: only the first 112 bytes count", SavedRecord(),
       std::string("\x01\x02\x03 and more", 13), false},
      {"read-only file", SavedRecord(), "", true},
      {"off every screen", offScreen, "", false},
      {"key colour text", keyColoured, "", false},
      {"zero size", empty, "", false},
  };
  win_test::RunConcurrently(std::size(cases), [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring path = folder / L"Miao.dat";
    const std::string bytes = RecordBytes(c.record) + c.tail;
    WriteBytes(path, bytes);
    if (c.readOnly) SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);

    const RECT stored{c.record.left, c.record.top, c.record.right,
                      c.record.bottom};
    ProbeWindow window(
        TimeUnit::Seconds, folder.path(), time_, [&](ProbeWindow& w) {
          // The number is drawn in the stored font and colour from the stored
          // top-left corner.
          const RECT drawn = WindowRectOf(w.hwnd());
          EXPECT_EQ(drawn.left, stored.left);
          EXPECT_EQ(drawn.top, stored.top);
          EXPECT_EQ(w.Style().font, ToLogFont(c.record.font));
          // One off every screen is looked at where the screen shows it
          // (no_pixels_off_screen).
          if (drawn.right <= 0 || drawn.bottom <= 0) {
            win_test::kNoPixelsOffScreen.Use();
            MoveWindow(w.hwnd(), 0, 0, drawn.right - drawn.left,
                       drawn.bottom - drawn.top, TRUE);
          }
          ASSERT_TRUE(w.PumpUntilShown());
          win::DibImage shown;
          win_test::CaptureWindow(w.hwnd(), shown);
          const int pixels = shown.width() * shown.height();
          ASSERT_GT(pixels, 0);
          if (c.record.colour == kKeyColour) {
            EXPECT_EQ(win_test::CountPixels(shown, kKeyColour), pixels);
          } else {
            EXPECT_GT(win_test::CountPixels(shown, c.record.colour), 0);
          }
        });
    window.Run();

    // Drawn before the window is first shown, at the stored top-left
    // corner; the stored size is never used for a window or an image.
    const win_test::InitialState& init = window.initial();
    EXPECT_FALSE(init.visible);
    EXPECT_GT(init.numberSize.cx, 0);
    const RECT fitted{stored.left, stored.top, stored.left + init.numberSize.cx,
                      stored.top + init.numberSize.cy};
    EXPECT_EQ(init.windowRect, fitted);
    EXPECT_EQ(init.textColour, c.record.colour);
    EXPECT_EQ(init.font, ToLogFont(c.record.font));
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"Miao.dat"});
  });
}

// A file that cannot be opened or holds no whole record: the window comes
// up with the defaults at the top-left corner of the screen, nothing is
// shown and the file keeps every byte.
TEST_F(DisplayWindowTest,
       FileWithoutAWholeRecordGivesTheDefaultsAndIsLeftAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    enum { Plain, HeldOpen, IsAFolder } how = Plain;
  };
  const std::string full = RecordBytes(SavedRecord());
  const Case cases[] = {
      {"empty file", ""},
      {"one byte short", full.substr(0, 111)},
      {"rectangle only", full.substr(0, 16)},
      {"file held open by another program", full, Case::HeldOpen},
      {"a folder in the file's place", "", Case::IsAFolder},
  };
  win_test::RunConcurrently(std::size(cases), [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring path = folder / L"Miao.dat";
    HANDLE held = INVALID_HANDLE_VALUE;
    if (c.how == Case::IsAFolder) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    } else {
      WriteBytes(path, c.bytes);
    }
    if (c.how == Case::HeldOpen) {
      held = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                         0, nullptr);
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }

    ProbeWindow window(
        TimeUnit::Seconds, folder.path(), time_, [](ProbeWindow& w) {
          // It shows its number, in the default colour.
          EXPECT_TRUE(w.PumpUntilShown());
          win::DibImage shown;
          win_test::CaptureWindow(w.hwnd(), shown);
          EXPECT_GT(win_test::CountPixels(shown, kDefaultTextColour), 0);
        });
    EXPECT_EQ(window.Run(), IDCANCEL);
    if (held != INVALID_HANDLE_VALUE) CloseHandle(held);

    // The number drawn at the top-left corner of the screen before the
    // window is shown.
    const win_test::InitialState& init = window.initial();
    const RECT fitted{0, 0, init.numberSize.cx, init.numberSize.cy};
    EXPECT_EQ(init.windowRect, fitted);
    EXPECT_EQ(init.textColour, kDefaultTextColour);
    EXPECT_EQ(init.font, DefaultLogFont());
    EXPECT_FALSE(init.visible);
    EXPECT_GT(init.numberSize.cx, 0);
    EXPECT_LT(init.numberSize.cx, DefaultRect().right);
    EXPECT_EQ(init.layeredKey, kKeyColour);
    if (c.how != Case::IsAFolder) {
      EXPECT_EQ(ReadBytes(path), c.bytes);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"Miao.dat"});
  });
}

// A whole record is used part by part: its colour always, its top-left
// corner, its size and its font each where it can be used, and the default
// for each part that cannot (the corner and size of the window as
// initialisation placed it, the default font). Nothing is shown and the
// file keeps every byte.
TEST_F(DisplayWindowTest, WholeRecordKeepsEveryUsablePart) {
  struct Case {
    const char* name;
    SettingsRecord record;
    bool corner, size, font;  // which parts are usable
  };
  // Two digits between two spaces in any font the table leaves usable.
  constexpr LONG kMaxTextWidth = 1000;
  constexpr LONG kMaxTextHeight = 500;
  auto with = [](auto change) {
    SettingsRecord r = SavedRecord();
    change(r);
    return r;
  };
  const Case cases[] = {
      {"as saved", SavedRecord(), true, true, true},
      {"all zeros: a black system font at the corner, no size",
       SettingsRecord{}, true, true, true},
      {"negative width", with([](SettingsRecord& r) { r.right = r.left - 1; }),
       true, false, true},
      {"negative height", with([](SettingsRecord& r) { r.bottom = r.top - 1; }),
       true, false, true},
      {"wider than a window can be",
       with([](SettingsRecord& r) { r.right = r.left + 40000; }), true, false,
       true},
      {"4 GiB of image", with([](SettingsRecord& r) {
         r.right = r.left + 32767;
         r.bottom = r.top + 32767;
       }),
       true, false, true},
      {"left edge beyond window coordinates", with([](SettingsRecord& r) {
         r.left = -70000;
         r.right = -69900;
       }),
       false, true, true},
      {"empty face name: the system chooses the face",
       with([](SettingsRecord& r) { r.font.faceName.fill(0); }), true, true,
       true},
      {"face name without an end",
       with([](SettingsRecord& r) { r.font.faceName.fill(u'A'); }), true, true,
       false},
      {"font weight 5000",
       with([](SettingsRecord& r) { r.font.weight = 5000; }), true, true,
       false},
      {"font height 100000",
       with([](SettingsRecord& r) { r.font.height = 100000; }), true, true,
       false},
      {"nothing but the colour", with([](SettingsRecord& r) {
         r.left = r.top = 40000;
         r.right = r.bottom = 0;
         r.font.weight = -1;
       }),
       false, false, false},
  };
  win_test::RunConcurrently(std::size(cases), [&](size_t i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::wstring path = folder / L"Miao.dat";
    const std::string bytes = RecordBytes(c.record);
    WriteBytes(path, bytes);

    const COLORREF colour = c.record.colour;
    ProbeWindow window(TimeUnit::Seconds, folder.path(), time_,
                       [colour](ProbeWindow& w) {
                         // It shows its number, in the stored colour.
                         EXPECT_TRUE(w.PumpUntilShown());
                         win::DibImage shown;
                         win_test::CaptureWindow(w.hwnd(), shown);
                         EXPECT_GT(win_test::CountPixels(shown, colour), 0);
                       });
    EXPECT_EQ(window.Run(), IDCANCEL);

    // The number is drawn before the window is first shown, so the window
    // fits its text at once, at the stored corner where that is usable; a
    // stored size, usable or not, never makes an image or a window of its
    // own.
    RECT expected = DefaultRect();
    if (c.corner) OffsetRect(&expected, c.record.left, c.record.top);
    const win_test::InitialState& init = window.initial();
    const RECT fitted{expected.left, expected.top,
                      expected.left + init.numberSize.cx,
                      expected.top + init.numberSize.cy};
    EXPECT_GT(init.numberSize.cx, 0);
    EXPECT_LT(init.numberSize.cx, kMaxTextWidth);
    EXPECT_LT(init.numberSize.cy, kMaxTextHeight);
    EXPECT_EQ(init.windowRect, fitted);
    // A usable size is the one the window takes from the record, between
    // the size initialisation gave it and the size of its number.
    std::vector<SIZE> sizes = {win_test::SizeOf(DefaultRect())};
    auto then = [&sizes](const SIZE& next) {
      if (!(sizes.back() == next)) sizes.push_back(next);
    };
    if (c.size) {
      then({c.record.right - c.record.left, c.record.bottom - c.record.top});
    }
    then(win_test::SizeOf(fitted));
    EXPECT_EQ(init.sizes, sizes);
    EXPECT_EQ(init.textColour, c.record.colour);
    EXPECT_EQ(init.font, c.font ? ToLogFont(c.record.font) : DefaultLogFont());
    EXPECT_EQ(init.layeredKey, kKeyColour);
    EXPECT_EQ(ReadBytes(path), bytes);
    EXPECT_EQ(folder.Names(), std::vector<std::wstring>{L"Miao.dat"});
  });
}

// ------------------------------------------- a folder that takes no file

// The settings file is missing and cannot be created: the window keeps the
// defaults where initialisation put it; the save-failed box comes first and
// the Seconds window then adds the file error's own report.
TEST_F(DisplayWindowTest, FailedFirstRunCreationReportsInTheUnitsOrder) {
  const std::wstring folder = win_test::UnwritableFolder();
  ASSERT_FALSE(folder.empty()) << "no folder here that refuses new files";
  HWND owners[std::size(kUnits)] = {};
  win_test::RunConcurrently(std::size(kUnits), [&](size_t i) {
    const UnitCase& c = kUnits[i];
    SCOPED_TRACE(NameOf(c.unit));
    ProbeWindow window(c.unit, folder, time_, [&](ProbeWindow& w) {
      owners[i] = w.hwnd();
      EXPECT_TRUE(w.PumpUntilShown());
    });
    EXPECT_EQ(window.Run(), IDCANCEL);

    const win_test::InitialState& init = window.initial();
    const RECT fitted{0, 0, init.numberSize.cx, init.numberSize.cy};
    EXPECT_EQ(init.windowRect, fitted);
    EXPECT_EQ(init.textColour, kDefaultTextColour);
    EXPECT_EQ(init.font, DefaultLogFont());
    EXPECT_EQ(ReadBytes(folder + c.file), "<missing>");
  });

  // Each window's boxes, in the order that window showed them.
  const std::vector<Box> boxes = boxes_.Take();
  for (size_t i = 0; i < std::size(kUnits); ++i) {
    const UnitCase& c = kUnits[i];
    SCOPED_TRACE(NameOf(c.unit));
    std::vector<std::wstring> expected{SaveFailedText()};
    if (c.unit == TimeUnit::Seconds) {
      expected.push_back(FileErrorText(
          win::FileError(win::FileErrorKind::AccessDenied, folder + c.file)));
    }
    EXPECT_EQ(TextsOwnedBy(boxes, owners[i]), expected);
  }
  size_t expectedCount = std::size(kUnits) + 1;
  EXPECT_EQ(boxes.size(), expectedCount) << "boxes of no window";
}

// ------------------------------------------------------------ the keys

TEST_F(DisplayWindowTest, EnterDoesNothingAndEscapeClosesWithoutWriting) {
  TempFolder folder;
  ProbeWindow window(TimeUnit::Minutes, folder.path(), time_,
                     [&](ProbeWindow& w) {
                       // Closing writes nothing: the file is checked below.
                       WriteBytes(folder / L"Fen.dat", "user's bytes");
                       // The keys go through the dialog's own message loop. Had
                       // Enter ended the run, it would have ended with IDOK.
                       PostMessageW(w.hwnd(), WM_KEYDOWN, VK_RETURN, 0);
                       PostMessageW(w.hwnd(), WM_KEYUP, VK_RETURN, 0);
                       PostMessageW(w.hwnd(), WM_KEYDOWN, VK_ESCAPE, 0);
                     });
  window.closeAfterBody = false;
  EXPECT_EQ(window.Run(), IDCANCEL);
  EXPECT_EQ(ReadBytes(folder / L"Fen.dat"), "user's bytes");
}

}  // namespace
