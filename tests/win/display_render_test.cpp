// Drawing a number in a live display window: the image is the text's
// extent plus 5 pixels of width, key colour around digits of the text
// colour, and the window fits it from its own top-left corner; the tick
// draws only when its number changes, and only for timer 1.
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "display/display_window.h"
#include "tests/win/win_test_support.h"
#include "time/now.h"
#include "time/remaining.h"
#include "time/shared_target.h"
#include "win/unique_gdi.h"

namespace {

using win_test::BitmapOf;
using win_test::ColumnsAre;
using win_test::CountPixels;
using win_test::PixelsOf;
using win_test::ProbeWindow;
using win_test::RecordedBoxes;
using win_test::SizeOf;
using win_test::TempFolder;
using win_test::WindowRectOf;

// The extent of `text` in `font`, measured apart from the window.
SIZE TextExtent(HFONT font, const std::wstring& text) {
  const win::unique_hdc dc(CreateCompatibleDC(nullptr));
  const win::unique_select_object selected(dc.get(), font);
  SIZE size{};
  GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()),
                        &size);
  return size;
}

class DisplayRender : public ::testing::Test {
 protected:
  void SetUp() override { StoreSharedTarget(AddDays(Now(), 5.5)); }
  void TearDown() override { EXPECT_TRUE(boxes_.Take().empty()); }

  // Runs `body` in a live Days window whose own timer has been stopped, so
  // that only the ticks the body sends arrive.
  void WithWindow(const std::function<void(ProbeWindow&)>& body) {
    ProbeWindow window(TimeUnit::Days, folder_.path(), [&](ProbeWindow& w) {
      ASSERT_TRUE(KillTimer(w.hwnd(), kTickTimerId));
      body(w);
    });
    window.Run();
  }

  TempFolder folder_;
  RecordedBoxes boxes_;
};

TEST_F(DisplayRender, ImageIsTheTextPlusFivePixelsAndTheWindowKeepsItsCorner) {
  struct Case {
    const wchar_t* text;
    COLORREF colour;
    int tenths;  // font size
  };
  const Case cases[] = {
      {L" 05 ", 255, 400},       {L" -5 ", 0x00FF00, 400},
      {L" -15 ", 0x123456, 400}, {L" 123 ", 0xFEFEFE, 400},
      {L" 00 ", 0x000000, 120},  {L" 9999 ", 0xFF0000, 720},
  };
  WithWindow([&](ProbeWindow& w) {
    int left = 40;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.text, c.text + wcslen(c.text)));
      // Somewhere else each time, at a size unlike the image's.
      left += 37;
      MoveWindow(w.hwnd(), left, 71, 900, 300, FALSE);
      ASSERT_TRUE(DisplayWindowPeer::Font(w).CreatePointFont(c.tenths, L"Arial",
                                                             nullptr));
      DisplayWindowPeer::TextColour(w) = c.colour;
      DisplayWindowPeer::Text(w) = c.text;

      DisplayWindowPeer::RenderValue(w);

      const SIZE text = TextExtent(DisplayWindowPeer::Font(w).get(), c.text);
      const win::DibImage& image = DisplayWindowPeer::Image(w);
      ASSERT_FALSE(image.IsNull());
      EXPECT_EQ(image.width(), text.cx + 5);
      EXPECT_EQ(image.height(), text.cy);
      const RECT fitted{left, 71, left + text.cx + 5, 71 + text.cy};
      EXPECT_EQ(WindowRectOf(w.hwnd()), fitted);

      // Digits in the text colour on a key colour ground; the 5 extra
      // columns and the leading space are pure key colour.
      EXPECT_GT(CountPixels(image, c.colour), 0);
      EXPECT_GT(CountPixels(image, kKeyColour),
                image.width() * image.height() / 2);
      const int space = TextExtent(DisplayWindowPeer::Font(w).get(), L" ").cx;
      EXPECT_TRUE(
          ColumnsAre(image, image.width() - 5, image.width(), kKeyColour));
      EXPECT_TRUE(ColumnsAre(image, 0, space / 2, kKeyColour));
    }
  });
}

// Drawing never leaves the window's font selected anywhere: the font can be
// replaced (and the old one deleted) right after a drawing.
TEST_F(DisplayRender, FontCanBeReplacedAfterADrawing) {
  WithWindow([&](ProbeWindow& w) {
    DisplayWindowPeer::Text(w) = L" 42 ";
    DisplayWindowPeer::RenderValue(w);
    const HFONT old = DisplayWindowPeer::Font(w).get();
    ASSERT_TRUE(
        DisplayWindowPeer::Font(w).CreatePointFont(200, L"Arial", nullptr));
    EXPECT_EQ(GetObjectType(old), 0u) << "the old font was not deleted";
    DisplayWindowPeer::RenderValue(w);
    EXPECT_EQ(
        DisplayWindowPeer::Image(w).height(),
        TextExtent(DisplayWindowPeer::Font(w).get(), DisplayWindowPeer::Text(w))
            .cy);
  });
}

// A number as wide as the last one is drawn into the image already there,
// and the window stays as it is: nothing of the last number is left.
TEST_F(DisplayRender, ANumberAsWideAsTheLastIsDrawnOverItWhole) {
  WithWindow([&](ProbeWindow& w) {
    ASSERT_TRUE(
        DisplayWindowPeer::Font(w).CreatePointFont(400, L"Arial", nullptr));
    DisplayWindowPeer::TextColour(w) = 0x0000FF;
    const auto render = [&](const wchar_t* text) {
      DisplayWindowPeer::Text(w) = text;
      DisplayWindowPeer::RenderValue(w);
      return BitmapOf(DisplayWindowPeer::Image(w));
    };
    const HFONT font = DisplayWindowPeer::Font(w).get();
    ASSERT_EQ(TextExtent(font, L" 05 ").cx, TextExtent(font, L" 08 ").cx)
        << "the case needs digits of one width";

    render(L" 123 ");
    render(L" 08 ");  // a new image, a narrower window
    const std::vector<COLORREF> fresh = PixelsOf(DisplayWindowPeer::Image(w));
    const RECT fitted = WindowRectOf(w.hwnd());
    const HBITMAP kept = render(L" 05 ");
    EXPECT_NE(PixelsOf(DisplayWindowPeer::Image(w)), fresh);
    EXPECT_EQ(render(L" 08 "), kept);
    EXPECT_EQ(PixelsOf(DisplayWindowPeer::Image(w)), fresh);
    EXPECT_EQ(WindowRectOf(w.hwnd()), fitted);
  });
}

TEST_F(DisplayRender, TickDrawsOnlyWhenItsNumberChanges) {
  WithWindow([&](ProbeWindow& w) {
    const HWND hwnd = w.hwnd();
    auto tick = [&](UINT_PTR id) { SendMessageW(hwnd, WM_TIMER, id, 0); };
    auto target = [](double days) { StoreSharedTarget(AddDays(Now(), days)); };
    // A drawing shows as the window fitted to the image in the current
    // colour; a tick that draws nothing leaves the window as it was put.
    auto fitted = [&] {
      const SIZE size = SizeOf(WindowRectOf(hwnd));
      return size.cx == DisplayWindowPeer::Image(w).width() &&
             size.cy == DisplayWindowPeer::Image(w).height();
    };
    auto unsettle = [&](COLORREF colour) {
      const RECT r = WindowRectOf(hwnd);
      MoveWindow(hwnd, r.left, r.top, 777, 333, FALSE);
      DisplayWindowPeer::TextColour(w) = colour;
    };

    // The window came up with its number drawn (5 days, see SetUp); a
    // changed number is drawn at the next tick, zero too.
    ASSERT_TRUE(DisplayWindowPeer::LastDrawn(w).has_value());
    EXPECT_EQ(*DisplayWindowPeer::LastDrawn(w), 5);
    EXPECT_EQ(DisplayWindowPeer::Text(w), L" 05 ");
    target(0.5);
    const RECT before = WindowRectOf(hwnd);
    tick(kTickTimerId);
    ASSERT_TRUE(DisplayWindowPeer::LastDrawn(w).has_value());
    EXPECT_EQ(*DisplayWindowPeer::LastDrawn(w), 0);
    EXPECT_EQ(DisplayWindowPeer::Text(w), L" 00 ");
    EXPECT_TRUE(fitted());
    EXPECT_EQ(WindowRectOf(hwnd).left, before.left);
    EXPECT_EQ(WindowRectOf(hwnd).top, before.top);

    // Same number: nothing is drawn, however often.
    unsettle(0x00FF00);
    for (int i = 0; i < 3; ++i) tick(kTickTimerId);
    EXPECT_FALSE(fitted());
    EXPECT_EQ(CountPixels(DisplayWindowPeer::Image(w), 0x00FF00), 0);

    // A changed number on another timer: ignored.
    target(123.5);
    tick(2);
    tick(0);
    EXPECT_EQ(*DisplayWindowPeer::LastDrawn(w), 0);
    EXPECT_FALSE(fitted());

    // Timer 1 draws it: wider, in the new colour, from the same corner.
    const RECT moved = WindowRectOf(hwnd);
    const int narrow = DisplayWindowPeer::Image(w).width();
    tick(kTickTimerId);
    EXPECT_EQ(*DisplayWindowPeer::LastDrawn(w), 123);
    EXPECT_EQ(DisplayWindowPeer::Text(w), L" 123 ");
    EXPECT_TRUE(fitted());
    EXPECT_GT(DisplayWindowPeer::Image(w).width(), narrow);
    EXPECT_GT(CountPixels(DisplayWindowPeer::Image(w), 0x00FF00), 0);
    EXPECT_EQ(WindowRectOf(hwnd).left, moved.left);
    EXPECT_EQ(WindowRectOf(hwnd).top, moved.top);

    // Past the target the numbers are drawn as they are.
    target(-3.5);
    tick(kTickTimerId);
    EXPECT_EQ(*DisplayWindowPeer::LastDrawn(w), -3);
    EXPECT_EQ(DisplayWindowPeer::Text(w), L" -3 ");
    target(-15.5);
    tick(kTickTimerId);
    EXPECT_EQ(DisplayWindowPeer::Text(w), L" -15 ");
  });
}

// The window's own 100 ms timer drives the tick: with nothing sent, the
// seconds window redraws as the seconds go by.
TEST_F(DisplayRender, OwnTimerRedrawsTheSecondsAsTheyChange) {
  ProbeWindow window(TimeUnit::Seconds, folder_.path(), [](ProbeWindow& w) {
    ASSERT_TRUE(w.PumpUntil(
        [&] { return DisplayWindowPeer::LastDrawn(w).has_value(); }));
    const int32_t first = *DisplayWindowPeer::LastDrawn(w);
    EXPECT_TRUE(w.PumpUntil(
        [&] { return *DisplayWindowPeer::LastDrawn(w) != first; }, 3000));
    const RemainingParts now = ComputeRemaining(LoadSharedTarget(), Now());
    // The window may be a tick behind the clock.
    const int behind =
        (*DisplayWindowPeer::LastDrawn(w) - now.seconds + 60) % 60;
    EXPECT_LE(behind, 1);
    EXPECT_EQ(DisplayWindowPeer::Text(w),
              FormatValue(*DisplayWindowPeer::LastDrawn(w)));
  });
  window.Run();
}

}  // namespace
