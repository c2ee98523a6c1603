// Drawing a number in a live display window: the image is the text's
// extent plus 5 pixels of width, key colour around digits of the text
// colour, and the window fits it from its own top-left corner and is
// painted over without being erased; the tick draws only when its number
// changes, and only for timer 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "display/display_window.h"
#include "display/settings_record.h"
#include "display/window_font.h"
#include "tests/win/process_counts.h"
#include "tests/win/win_test_support.h"
#include "time/remaining.h"
#include "time/target_time.h"
#include "win/unique_gdi.h"

namespace {

using win_test::CaptureWindow;
using win_test::ColumnsAre;
using win_test::CountPixels;
using win_test::PixelsOf;
using win_test::ProbeWindow;
using win_test::RecordedBoxes;
using win_test::Shows;
using win_test::SizeOf;
using win_test::TempFolder;
using win_test::TestTime;
using win_test::WindowRectOf;

// The extent of `text` in `font`, measured apart from the window.
SIZE TextExtent(const LOGFONTW& font, const std::wstring& text) {
  const win::unique_hfont made(CreateFontIndirectW(&font));
  const win::unique_hdc dc(CreateCompatibleDC(nullptr));
  const win::unique_select_object selected(dc.get(), made.get());
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()),
                        &size);
  return size;
}

WindowStyle ArialStyle(int tenths, COLORREF colour) {
  WindowStyle style;
  style.font = PointFontLogFont(tenths, L"Arial", nullptr);
  style.textColour = colour;
  return style;
}

class DisplayRender : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_TRUE(boxes_.Take().empty()); }

  // Runs `body` in a live Days window whose own timer has been stopped, so
  // that only the ticks the body sends arrive.
  void WithWindow(const std::function<void(ProbeWindow&)>& body) {
    ProbeWindow window(TimeUnit::Days, folder_.path(), time_,
                       [&](ProbeWindow& w) {
                         ASSERT_TRUE(KillTimer(w.hwnd(), kTickTimerId));
                         body(w);
                       });
    window.Run();
  }

  // A target that leaves `days` days and half a day more (away from the
  // change of day) on the test's clock: the Days window then shows `days`.
  void LeaveDays(int32_t days) {
    time_.target().Store(
        AddDays(time_.now(), days >= 0 ? days + 0.5 : days - 0.5));
  }

  static void Tick(HWND window, UINT_PTR id = kTickTimerId) {
    SendMessageW(window, WM_TIMER, id, 0);
  }

  TempFolder folder_;
  RecordedBoxes boxes_;
  TestTime time_;
};

TEST_F(DisplayRender, ImageIsTheTextPlusFivePixelsAndTheWindowKeepsItsCorner) {
  struct Case {
    int32_t days;
    const wchar_t* text;
    COLORREF colour;
    int tenths;  // font size
  };
  const Case cases[] = {
      {5, L" 05 ", 255, 400},         {-5, L" -5 ", 0x00FF00, 400},
      {-15, L" -15 ", 0x123456, 400}, {123, L" 123 ", 0xFEFEFE, 400},
      {0, L" 00 ", 0x000000, 120},    {9999, L" 9999 ", 0xFF0000, 720},
  };
  WithWindow([&](ProbeWindow& w) {
    int left = 40;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
      // Somewhere else each time, at a size unlike the image's; the number
      // comes with a tick, the style after it, which draws the number
      // again.
      left += 37;
      MoveWindow(w.hwnd(), left, 71, 900, 300, FALSE);
      LeaveDays(c.days);
      Tick(w.hwnd());
      const WindowStyle style = ArialStyle(c.tenths, c.colour);
      w.ApplyStyle(style);

      const SIZE text = TextExtent(style.font, c.text);
      const RECT fitted{left, 71, left + text.cx + 5, 71 + text.cy};
      EXPECT_EQ(WindowRectOf(w.hwnd()), fitted);
      ASSERT_TRUE(
          win_test::PumpUntil([&] { return Shows(w.hwnd(), style, c.text); }));

      // Digits in the text colour on a key colour ground; the 5 extra
      // columns and the leading space are pure key colour.
      win::DibImage image;
      CaptureWindow(w.hwnd(), image);
      ASSERT_FALSE(image.IsNull());
      EXPECT_EQ(image.width(), text.cx + 5);
      EXPECT_EQ(image.height(), text.cy);
      EXPECT_GT(CountPixels(image, c.colour), 0);
      EXPECT_GT(CountPixels(image, kKeyColour),
                image.width() * image.height() / 2);
      const int space = TextExtent(style.font, L" ").cx;
      EXPECT_TRUE(
          ColumnsAre(image, image.width() - 5, image.width(), kKeyColour));
      EXPECT_TRUE(ColumnsAre(image, 0, space / 2, kKeyColour));
    }
  });
}

// A font in which the number needs an image past the 2^26-pixel limit (the
// chooser's largest size at a high resolution, on many digits): the window
// never shrinks to nothing, where it could no longer be right-clicked. At
// the start it draws in the default font, leaving its file as it is; a
// confirmation keeps the font the window had, with the new colour.
TEST_F(DisplayRender, ANumberTooLargeForItsImageKeepsTheWindowReachable) {
  LOGFONTW huge = ArialStyle(400, 0).font;
  huge.lfHeight = -16384;  // the largest height a stored font may have
  const WindowStyle hugeStyle{huge, 0x00336699};
  {
    SCOPED_TRACE("a stored font at the start");
    const SettingsRecord stored =
        win_test::RecordOf({120, 80, 420, 180}, 0x00336699, huge);
    ASSERT_TRUE(IsUsableFont(stored.font));
    const std::string bytes = win_test::RecordBytes(stored);
    win_test::WriteBytes(folder_ / L"Tian.dat", bytes);
    LeaveDays(2900000);  // " 2900000 ": seven digits
    ProbeWindow window(
        TimeUnit::Days, folder_.path(), time_, [&](ProbeWindow& w) {
          const WindowStyle drawn{win_test::DefaultLogFont(), 0x00336699};
          EXPECT_EQ(w.Style().font, drawn.font);
          EXPECT_EQ(w.Style().textColour, drawn.textColour);
          const RECT at = WindowRectOf(w.hwnd());
          EXPECT_EQ(at.left, 120);
          EXPECT_EQ(at.top, 80);
          EXPECT_EQ(SizeOf(at), win_test::NumberSize(drawn, L" 2900000 "));
          EXPECT_TRUE(w.PumpUntilShown());
        });
    window.Run();
    EXPECT_EQ(win_test::ReadBytes(folder_ / L"Tian.dat"), bytes);
  }
  {
    SCOPED_TRACE("chosen in the settings dialog");
    WithWindow([&](ProbeWindow& w) {
      LeaveDays(2900000);
      Tick(w.hwnd());
      const WindowStyle before = ArialStyle(400, 255);
      w.ApplyStyle(before);
      ASSERT_TRUE(w.PumpUntilShown());
      w.ApplyStyle(hugeStyle);
      const WindowStyle kept{before.font, hugeStyle.textColour};
      EXPECT_EQ(w.Style().font, kept.font);
      EXPECT_EQ(w.Style().textColour, kept.textColour);
      EXPECT_EQ(SizeOf(WindowRectOf(w.hwnd())),
                win_test::NumberSize(kept, L" 2900000 "));
      EXPECT_TRUE(w.PumpUntilShown());
    });
    // Saved as it is drawn.
    const std::string file = win_test::ReadBytes(folder_ / L"Tian.dat");
    const auto record = DecodeSettingsRecord(
        reinterpret_cast<const uint8_t*>(file.data()), file.size());
    ASSERT_TRUE(record);
    EXPECT_EQ(ToLogFont(record->font), ArialStyle(400, 255).font);
    EXPECT_EQ(record->colour, 0x00336699u);
  }
}

// Drawing never leaves the window's font selected anywhere, so a font
// replaced right after a drawing is deleted: fonts replaced again and
// again leave the process's GDI objects where they were, and each drawing
// is in the font just given.
TEST_F(DisplayRender, FontCanBeReplacedAfterADrawing) {
  constexpr int kWarmUp = 2;
  constexpr int kReplacements = 40;
  WithWindow([&](ProbeWindow& w) {
    win_test::ProcessCounts warm;
    for (int i = 1; i <= kReplacements; ++i) {
      const WindowStyle style = ArialStyle(i % 2 ? 200 : 300, 255);
      LeaveDays(i);
      Tick(w.hwnd());
      w.ApplyStyle(style);
      ASSERT_EQ(SizeOf(WindowRectOf(w.hwnd())).cy,
                TextExtent(style.font, FormatValue(i)).cy)
          << "replacement " << i;
      if (i == kWarmUp) warm = win_test::CountThisProcess();
    }
    EXPECT_TRUE(w.PumpUntilShown());
    win_test::ExpectFlat(warm, kWarmUp, win_test::CountThisProcess(),
                         kReplacements, "font replacements");
  });
}

// A number as wide as the last one is drawn over the image already there,
// and the window stays as it is: nothing of the last number is left.
TEST_F(DisplayRender, ANumberAsWideAsTheLastIsDrawnOverItWhole) {
  WithWindow([&](ProbeWindow& w) {
    const WindowStyle style = ArialStyle(400, 0x0000FF);
    w.ApplyStyle(style);
    const auto show = [&](int32_t days) {
      LeaveDays(days);
      Tick(w.hwnd());
      win::DibImage image;
      CaptureWindow(w.hwnd(), image);
      return PixelsOf(image);
    };
    ASSERT_EQ(TextExtent(style.font, L" 05 ").cx,
              TextExtent(style.font, L" 08 ").cx)
        << "the case needs digits of one width";

    show(123);
    const std::vector<COLORREF> fresh = show(8);  // a narrower window
    ASSERT_TRUE(Shows(w.hwnd(), style, L" 08 "));
    const RECT fitted = WindowRectOf(w.hwnd());
    EXPECT_NE(show(5), fresh);
    EXPECT_TRUE(Shows(w.hwnd(), style, L" 05 "));
    EXPECT_EQ(WindowRectOf(w.hwnd()), fitted);
    EXPECT_EQ(show(8), fresh);
    EXPECT_EQ(WindowRectOf(w.hwnd()), fitted);
  });
}

TEST_F(DisplayRender, TickDrawsOnlyWhenItsNumberChanges) {
  WithWindow([&](ProbeWindow& w) {
    const HWND hwnd = w.hwnd();
    // A drawing fits the window to the number's image; a tick that draws
    // nothing leaves the window as it was put.
    auto shows = [&](const wchar_t* text) {
      return Shows(hwnd, w.Style(), text);
    };
    auto unsettle = [&] {
      const RECT r = WindowRectOf(hwnd);
      MoveWindow(hwnd, r.left, r.top, 777, 333, FALSE);
    };
    const SIZE unsettled{777, 333};

    // The window came up with its number drawn (5 days, see TestTime); a
    // changed number is drawn at the next tick, zero too.
    EXPECT_TRUE(win_test::PumpUntil([&] { return shows(L" 05 "); }));
    LeaveDays(0);
    const RECT before = WindowRectOf(hwnd);
    Tick(hwnd);
    EXPECT_TRUE(shows(L" 00 "));
    EXPECT_EQ(WindowRectOf(hwnd).left, before.left);
    EXPECT_EQ(WindowRectOf(hwnd).top, before.top);
    const LONG narrow = SizeOf(WindowRectOf(hwnd)).cx;

    // Same number: nothing is drawn, however often.
    unsettle();
    for (int i = 0; i < 3; ++i) Tick(hwnd);
    EXPECT_EQ(SizeOf(WindowRectOf(hwnd)), unsettled);

    // A changed number on another timer: ignored.
    LeaveDays(123);
    Tick(hwnd, 2);
    Tick(hwnd, 0);
    EXPECT_EQ(SizeOf(WindowRectOf(hwnd)), unsettled);

    // Timer 1 draws it: wider, from the same corner.
    const RECT moved = WindowRectOf(hwnd);
    Tick(hwnd);
    EXPECT_TRUE(shows(L" 123 "));
    EXPECT_GT(SizeOf(WindowRectOf(hwnd)).cx, narrow);
    EXPECT_EQ(WindowRectOf(hwnd).left, moved.left);
    EXPECT_EQ(WindowRectOf(hwnd).top, moved.top);

    // Past the target the numbers are drawn as they are.
    LeaveDays(-3);
    Tick(hwnd);
    EXPECT_TRUE(shows(L" -3 "));
    LeaveDays(-15);
    Tick(hwnd);
    EXPECT_TRUE(shows(L" -15 "));
  });
}

// What WM_ERASEBKGND does to a blue context given to the window: the
// window's answer and the context's pixel after it.
std::pair<LRESULT, COLORREF> EraseOnBlue(HWND window) {
  win::DibImage image;
  EXPECT_TRUE(image.Create(4, 4));
  image.Fill(RGB(0, 0, 255));
  const win::DibImage::Dc dc = image.GetDC();
  const LRESULT answer = SendMessageW(window, WM_ERASEBKGND,
                                      reinterpret_cast<WPARAM>(dc.get()), 0);
  return {answer, GetPixel(dc.get(), 1, 1)};
}

// A drawing copies the image over the window and nothing fills the window
// with the key colour first, so that no frame of nothing but the key colour
// can reach the screen between the two: an erase, whoever asked for it,
// leaves a window its image covers to the paint. The background is filled
// only where the image does not cover the window.
TEST_F(DisplayRender, ADrawingIsCopiedOverTheWindowWithoutErasingIt) {
  WithWindow([&](ProbeWindow& w) {
    const HWND hwnd = w.hwnd();
    const WindowStyle style = ArialStyle(400, 0x0000FF);
    w.ApplyStyle(style);
    const auto shows = [&](const wchar_t* text) {
      return Shows(hwnd, style, text);
    };
    ASSERT_TRUE(win_test::PumpUntil([&] { return shows(L" 05 "); }));
    ASSERT_EQ(TextExtent(style.font, L" 05 ").cx,
              TextExtent(style.font, L" 07 ").cx)
        << "the case needs digits of one width";
    LeaveDays(7);  // as wide as 5: the window stays as it is
    Tick(hwnd);
    EXPECT_TRUE(shows(L" 07 "));

    // Erasing the window the image covers leaves the background to the
    // paint; a window larger than its image is filled with the key colour.
    EXPECT_EQ(EraseOnBlue(hwnd), std::make_pair(LRESULT{TRUE}, RGB(0, 0, 255)));
    const RECT r = WindowRectOf(hwnd);
    MoveWindow(hwnd, r.left, r.top, 777, 333, FALSE);
    EXPECT_EQ(EraseOnBlue(hwnd),
              std::make_pair(LRESULT{TRUE}, RGB(255, 255, 255)));
  });
}

// The window's own 100 ms timer drives the tick: with nothing sent, the
// seconds window shows each second its clock goes on.
TEST_F(DisplayRender, OwnTimerRedrawsTheSecondsAsTheyChange) {
  ProbeWindow window(TimeUnit::Seconds, folder_.path(), time_,
                     [&](ProbeWindow& w) {
                       ASSERT_TRUE(w.PumpUntilShown());
                       for (int i = 0; i < 3; ++i) {
                         time_.Advance(1);
                         ASSERT_TRUE(w.PumpUntilShown()) << "second " << i;
                       }
                     });
  window.Run();
}

}  // namespace
