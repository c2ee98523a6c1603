// The settings dialog opened, confirmed and closed again and again on one
// display window, with a new font and colour each time and, every tenth
// time, both choosers shown and cancelled: the process's GDI objects, USER
// objects, handles and private memory stay where they were once every part
// had been shown (the first choosers leave caches of the system's behind,
// so the count starts after the second pair). Each cycle is what a
// right-click runs (ShowSettings), the dialog seeded with the next style
// instead of the window's own.
//
// Under Wine the test display has no window manager: the tier runs Wine's
// windows unmanaged (scripts/wine.sh), or every hidden dialog would wait
// up to two seconds for one.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "display/display_window.h"
#include "res/resource.h"
#include "settings/apply_settings.h"
#include "settings/settings_dialog.h"
#include "tests/win/win_test_support.h"
#include "time/target_time.h"

namespace {

using win_test::Press;
using win_test::ProbeWindow;
using win_test::RecordedBoxes;
using win_test::TempFolder;

constexpr int kCycles = 1000;
constexpr int kWarmUp = 20;

constexpr int kChoosersEvery = 10;

// One cycle's steps on the dialog (depth 1) and its choosers (depth 2):
// when asked, the font chooser and then the colour chooser are shown,
// changed and cancelled, so that nothing of them stays; then the dialog
// is confirmed.
void DriveCycle(win_test::DialogDriver& driver, bool withChoosers) {
  if (withChoosers) {
    driver.Then(1, [](HWND dialog) { Press(dialog, IDC_FONT_BUTTON); })
        .Then(2,
              [](HWND chooser) {
                Press(chooser, win_test::kUnderlineCheck);
                Press(chooser, IDCANCEL);
              })
        .Then(1, [](HWND dialog) { Press(dialog, IDC_COLOUR_BUTTON); })
        .Then(2, [](HWND chooser) {
          SetWindowTextW(GetDlgItem(chooser, win_test::kRedEdit), L"77");
          Press(chooser, IDCANCEL);
        });
  }
  driver.Then(1, [](HWND dialog) { Press(dialog, IDOK); });
}

// What Wine keeps of `dialogs` settings dialogs, `withChoosers` of them
// with a font and a colour chooser shown.
win_test::Allowance DialogMemoryOf(int dialogs, int withChoosers) {
  win_test::CountGrowth most;
  most.privateBytes = dialogs * win_test::kDialogMemoryBytes +
                      withChoosers * 2 * win_test::kChooserMemoryBytes;
  return {&win_test::kDialogMemory, most};
}

// The style of cycle `i`: never the same twice running.
settings::SettingsChoice ChoiceFor(int i, const TargetTime& target) {
  settings::SettingsChoice choice;
  choice.font = LOGFONTW{};
  choice.font.lfHeight = -(20 + i % 40);
  choice.font.lfWeight = i % 2 ? FW_BOLD : FW_NORMAL;
  choice.font.lfItalic = static_cast<BYTE>(i % 3 == 0);
  choice.font.lfCharSet = DEFAULT_CHARSET;
  wcscpy(choice.font.lfFaceName, i % 2 ? L"Arial" : L"Tahoma");
  choice.textColour = RGB(i % 256, (i * 7) % 256, 200);
  choice.datePart = target;
  choice.timePart = target;
  return choice;
}

// Under Wine GetGuiResources and GetProcessHandleCount answer 0; the
// counts then come from Wine's GDI handle table, the process's windows and
// the system handle list (see tests/win/process_counts.h). Wine keeps some
// memory of each dialog and chooser (dialog_memory).
TEST(SettingsSoak, AThousandConfirmedDialogsLeaveObjectsHandlesAndMemoryFlat) {
  TempFolder folder;
  RecordedBoxes boxes;
  win_test::TestTime time;
  const TargetTime target = AddDays(time.now(), 3.5);
  time.target().Store(target);
  std::optional<win_test::DialogDriver> driver;
  win_test::SoakWindow(
      TimeUnit::Seconds, folder, time, kWarmUp, kCycles, "cycles",
      [&](ProbeWindow& w, int i) {
        if (!driver) driver.emplace(w.hwnd());
        const settings::SettingsChoice start = ChoiceFor(i, target);
        DriveCycle(*driver, i % kChoosersEvery == 0);
        SettingsDialog dialog(start);
        ASSERT_EQ(dialog.DoModal(w.hwnd()), IDOK) << "cycle " << i;
        ASSERT_TRUE(driver->done()) << "cycle " << i;
        settings::ApplySettings(w, time.target(), folder / L"T.dat",
                                dialog.choice());
        const WindowStyle style = w.Style();
        ASSERT_EQ(style.textColour, start.textColour) << "cycle " << i;
        ASSERT_EQ(style.font.lfHeight, start.font.lfHeight) << "cycle " << i;
        ASSERT_EQ(style.font.lfItalic, start.font.lfItalic) << "cycle " << i;
      },
      {DialogMemoryOf(kCycles - kWarmUp,
                      kCycles / kChoosersEvery - kWarmUp / kChoosersEvery)});
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
