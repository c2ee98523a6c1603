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
#include <string>

#include "display/display_window.h"
#include "res/resource.h"
#include "settings/apply_settings.h"
#include "settings/settings_dialog.h"
#include "tests/win/process_counts.h"
#include "tests/win/win_test_support.h"
#include "time/target_time.h"

namespace {

using win_test::CountThisProcess;
using win_test::ProbeWindow;
using win_test::ProcessCounts;
using win_test::RecordedBoxes;
using win_test::TempFolder;

constexpr int kCycles = 1000;
constexpr int kWarmUp = 20;

// Control ids of the platform's choosers.
constexpr int kUnderlineCheck = 0x411;
constexpr int kRedEdit = 706;

constexpr int kChoosersEvery = 10;

// Drives the dialog and its choosers from a timer of the test's thread,
// which runs inside whichever modal loop is current: once the dialog is up
// it shows and cancels the font chooser, then the colour chooser (when
// asked to), and confirms the dialog.
class Driver {
 public:
  enum class Step {
    FontChooser,
    CancelFont,
    ColourChooser,
    CancelColour,
    Confirm,
    Done
  };

  explicit Driver(HWND window) : window_(window) {}

  void StartCycle(bool withChoosers) {
    step_ = withChoosers ? Step::FontChooser : Step::Confirm;
  }
  bool done() const { return step_ == Step::Done; }

  void Tick() {
    const HWND dialog = VisibleOwnedBy(window_);
    if (!dialog) return;
    const HWND chooser = VisibleOwnedBy(dialog);
    switch (step_) {
      case Step::FontChooser:
        step_ = Step::CancelFont;
        PostClick(dialog, IDC_FONT_BUTTON);
        return;
      case Step::ColourChooser:
        if (chooser) return;
        step_ = Step::CancelColour;
        PostClick(dialog, IDC_COLOUR_BUTTON);
        return;
      case Step::CancelFont:
      case Step::CancelColour:
        if (!chooser) return;
        // Changed in the chooser, then cancelled: nothing of it stays.
        if (step_ == Step::CancelFont) {
          SendMessageW(GetDlgItem(chooser, kUnderlineCheck), BM_CLICK, 0, 0);
        } else {
          SetWindowTextW(GetDlgItem(chooser, kRedEdit), L"77");
        }
        PostClick(chooser, IDCANCEL);
        step_ = step_ == Step::CancelFont ? Step::ColourChooser : Step::Confirm;
        return;
      case Step::Confirm:
        if (chooser) return;
        PostClick(dialog, IDOK);
        step_ = Step::Done;
        return;
      case Step::Done:
        return;
    }
  }

 private:
  static void PostClick(HWND dialog, int id) {
    PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
  }

  struct Search {
    HWND owner;
    HWND found;
  };

  static BOOL CALLBACK FindOwned(HWND h, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    if (h != s->owner && GetWindow(h, GW_OWNER) == s->owner &&
        IsWindowVisible(h)) {
      s->found = h;
      return FALSE;
    }
    return TRUE;
  }

  static HWND VisibleOwnedBy(HWND owner) {
    Search search{owner, nullptr};
    EnumThreadWindows(GetCurrentThreadId(), &FindOwned,
                      reinterpret_cast<LPARAM>(&search));
    return search.found;
  }

  HWND window_;
  Step step_ = Step::Done;
};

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

Driver* g_driver = nullptr;

void CALLBACK DriveTick(HWND, UINT, UINT_PTR, DWORD) {
  if (g_driver) g_driver->Tick();
}

void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

// Under Wine GetGuiResources and GetProcessHandleCount answer 0; the
// counts then come from Wine's GDI handle table, the process's windows and
// the system handle list (see process_counts.h).
TEST(SettingsSoak, AThousandConfirmedDialogsLeaveObjectsHandlesAndMemoryFlat) {
  TempFolder folder;
  RecordedBoxes boxes;
  win_test::TestTime time;
  const TargetTime target = AddDays(time.now(), 3.5);
  time.target().Store(target);
  ProcessCounts warm;
  ProcessCounts last;
  int confirmed = 0;
  ProbeWindow window(TimeUnit::Seconds, folder.path(), time,
                     [&](ProbeWindow& w) {
    ASSERT_TRUE(KillTimer(w.hwnd(), kTickTimerId));
    Driver driver(w.hwnd());
    g_driver = &driver;
    const UINT_PTR timer = SetTimer(nullptr, 0, 10, &DriveTick);
    for (int i = 1; i <= kCycles; ++i) {
      const settings::SettingsChoice start = ChoiceFor(i, target);
      driver.StartCycle(i % kChoosersEvery == 0);
      SettingsDialog dialog(start);
      ASSERT_EQ(dialog.DoModal(w.hwnd()), IDOK) << "cycle " << i;
      ASSERT_TRUE(driver.done()) << "cycle " << i;
      settings::ApplySettings(w, time.target(), folder / L"T.dat",
                              dialog.choice());
      const WindowStyle style = w.Style();
      ASSERT_EQ(style.textColour, start.textColour) << "cycle " << i;
      ASSERT_EQ(style.font.lfHeight, start.font.lfHeight) << "cycle " << i;
      ASSERT_EQ(style.font.lfItalic, start.font.lfItalic) << "cycle " << i;
      ++confirmed;
      if (i % 10 == 0) PumpWaiting();
      if (i == kWarmUp) warm = CountThisProcess();
    }
    KillTimer(nullptr, timer);
    g_driver = nullptr;
    last = CountThisProcess();
  });
  window.watchdogMilliseconds = INFINITE;
  window.Run();
  ASSERT_EQ(confirmed, kCycles);
  RecordProperty("after_warm_up", Describe(warm));
  RecordProperty("after_all", Describe(last));
  win_test::ExpectFlat(warm, kWarmUp, last, kCycles, "cycles");
  EXPECT_TRUE(boxes.Take().empty());
}

}  // namespace
