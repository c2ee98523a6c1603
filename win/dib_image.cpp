#include "win/dib_image.h"

namespace win {

DibImage::Dc::Dc(HBITMAP bitmap)
    : dc_(CreateCompatibleDC(nullptr)), selection_(dc_.get(), bitmap) {}

bool DibImage::Create(int width, int height) {
  Destroy();
  if (width <= 0 || height <= 0) return false;
  if (int64_t{width} * height > kMaxImagePixels) return false;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(info.bmiHeader);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = height;  // positive: bottom-up
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  unique_hbitmap bitmap(
      CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
  if (!bitmap || !bits) return false;
  bitmap_ = std::move(bitmap);
  width_ = width;
  height_ = height;
  return true;
}

void DibImage::Destroy() {
  bitmap_.reset();
  width_ = 0;
  height_ = 0;
}

void DibImage::Fill(COLORREF colour) {
  if (IsNull()) return;
  const Dc dc = GetDC();
  const RECT all{0, 0, width_, height_};
  SetBkColor(dc.get(), colour);
  // ExtTextOut with ETO_OPAQUE fills with the background colour and needs
  // no brush.
  ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
}

void DibImage::Draw(HDC dest, int x, int y) const {
  if (IsNull() || !dest) return;
  const Dc dc = GetDC();
  BitBlt(dest, x, y, width_, height_, dc.get(), 0, 0, SRCCOPY);
}

}  // namespace win
