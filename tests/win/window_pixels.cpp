/*
 * Compares the pixels a window has painted with a number drawn separately in memory. Shows draws
 * the expected image first, checks the window's size against it, then captures the client area and
 * compares the two pixel lists. The pixel readers go through ForEachPixel, which walks the image's
 * DIB section directly instead of asking GDI for one pixel at a time. No state is kept between
 * calls.
 */
#include "tests/win/window_pixels.h"

#include <cstdint>
#include <cstring>

#include "tests/win/test_windows.h"
#include "win/unique_gdi.h"

namespace win_test {

void CaptureWindow(HWND window, win::DibImage& image) {
  RECT client{};
  GetClientRect(window, &client);
  if (!image.Create(client.right, client.bottom)) return;
  const HDC source = GetDC(window);
  {
    const win::DibImage::Dc dc = image.GetDC();
    BitBlt(dc.get(), 0, 0, client.right, client.bottom, source, 0, 0, SRCCOPY);
  }
  ReleaseDC(window, source);
}

void DrawNumber(const WindowStyle& style, const std::wstring& text,
                win::DibImage& image) {
  const win::unique_hfont font(CreateFontIndirectW(&style.font));
  const int length = static_cast<int>(text.size());
  SIZE extent{};
  {
    // Measured in a memory context of its own, because the image's size depends on the extent and
    // so the image cannot exist yet.
    const win::unique_hdc dc(CreateCompatibleDC(nullptr));
    const win::unique_select_object selected(dc.get(), font.get());
    GetTextExtentPoint32W(dc.get(), text.c_str(), length, &extent);
  }
  if (!image.Create(extent.cx + 5, extent.cy)) return;
  const win::DibImage::Dc dc = image.GetDC();
  SetBkMode(dc.get(), TRANSPARENT);
  SetBkColor(dc.get(), kKeyColour);
  const RECT all{0, 0, image.width(), image.height()};
  // With ETO_OPAQUE and no characters this just fills the rectangle with the background colour.
  // The TRANSPARENT mode does not affect that fill, but keeps TextOutW below from painting a
  // background box behind the digits.
  ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
  const win::unique_select_object selected(dc.get(), font.get());
  SetTextColor(dc.get(), style.textColour);
  TextOutW(dc.get(), 0, 0, text.c_str(), length);
}

SIZE NumberSize(const WindowStyle& style, const std::wstring& text) {
  win::DibImage image;
  DrawNumber(style, text, image);
  return {image.width(), image.height()};
}

bool Shows(HWND window, const WindowStyle& style, const std::wstring& text) {
  win::DibImage expected;
  DrawNumber(style, text, expected);
  // PixelsOf returns a flat list without dimensions, so 2 by 6 and 3 by 4 pixels both give 12
  // entries; the size has to be compared separately.
  if (!(SizeOf(WindowRectOf(window)) ==
        SIZE{expected.width(), expected.height()})) {
    return false;
  }
  win::DibImage shown;
  CaptureWindow(window, shown);
  // Two empty lists compare equal, so without the null check a drawing that could not be made
  // would count as a match.
  return !expected.IsNull() && PixelsOf(shown) == PixelsOf(expected);
}

LOGFONTW DefaultLogFont() {
  const HDC dc = CreateCompatibleDC(nullptr);
  const int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  DeleteDC(dc);
  LOGFONTW lf;
  // Zeroing also ends the two-character face name set below. The height at 96 dpi: (96 * 400 * 2 +
  // 720) / 1440 = 53 in integer division, stored as -53; the negative sign asks for character
  // height, not cell height.
  std::memset(&lf, 0, sizeof lf);
  // 40 points at `dpi`, rounded half away from zero.
  lf.lfHeight = -((dpi * 400 * 2 + 720) / 1440);
  lf.lfCharSet = 1;
  lf.lfFaceName[0] = 0x9ED1;  // 黑
  lf.lfFaceName[1] = 0x4F53;  // 体
  return lf;
}

RECT DefaultRect() {
  return {0, 0, GetSystemMetrics(SM_CXSCREEN),
          GetSystemMetrics(SM_CYSCREEN) / 2};
}

namespace {

// Calls `visit(x, y, colour)` for every pixel of columns [x0, x1), reading
// the DIB section's rows directly (bottom-up, blue-green-red bytes) after
// one GdiFlush.
template <typename Visit>
void ForEachPixel(const win::DibImage& image, int x0, int x1, Visit&& visit) {
  if (image.IsNull()) return;
  DIBSECTION dib{};
  // GetObjectW fills a whole DIBSECTION for a DIB section only; for another bitmap the size
  // differs and no pixel is visited.
  if (GetObjectW(BitmapOf(image), sizeof dib, &dib) != sizeof dib) return;
  GdiFlush();
  const auto* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
  const int width = image.width();
  const int height = image.height();
  for (int y = 0; y < height; ++y) {
    // The last row comes first in memory: with height 3, y = 0 reads stored row 2. Four bytes per
    // pixel leave no padding between rows.
    const uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * width * 4;
    // x1 may lie past the right edge, but x0 must not be negative.
    for (int x = x0; x < x1 && x < width; ++x) {
      const uint8_t* p = row + static_cast<size_t>(x) * 4;
      visit(x, y, static_cast<COLORREF>(RGB(p[2], p[1], p[0])));
    }
  }
}

}  // namespace

HBITMAP BitmapOf(const win::DibImage& image) {
  if (image.IsNull()) return nullptr;
  return static_cast<HBITMAP>(
      GetCurrentObject(image.GetDC().get(), OBJ_BITMAP));
}

COLORREF PixelAt(const win::DibImage& image, int x, int y) {
  if (x < 0 || y < 0 || x >= image.width() || y >= image.height()) {
    return 0xFFFFFFFF;
  }
  COLORREF colour = 0xFFFFFFFF;
  ForEachPixel(image, x, x + 1, [&](int, int py, COLORREF c) {
    if (py == y) colour = c;
  });
  return colour;
}

std::vector<COLORREF> PixelsOf(const win::DibImage& image) {
  std::vector<COLORREF> pixels;
  ForEachPixel(image, 0, image.width(),
               [&](int, int, COLORREF c) { pixels.push_back(c); });
  return pixels;
}

int CountPixels(const win::DibImage& image, COLORREF colour) {
  int count = 0;
  ForEachPixel(image, 0, image.width(),
               [&](int, int, COLORREF c) { count += c == colour; });
  return count;
}

bool ColumnsAre(const win::DibImage& image, int x0, int x1, COLORREF colour) {
  // A null image gives false, while a range that holds no column of the image gives true.
  bool all = !image.IsNull();
  ForEachPixel(image, x0, x1,
               [&](int, int, COLORREF c) { all = all && c == colour; });
  return all;
}

}  // namespace win_test
