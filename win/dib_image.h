// An off-screen image: a 32-bits-per-pixel, bottom-up, uncompressed DIB
// section, with a memory drawing context taken and released around each
// use. An image that holds no bitmap has size 0 x 0.
#pragma once

#include <windows.h>

#include <cstdint>

#include "win/image_limit.h"
#include "win/unique_gdi.h"

namespace win {

class DibImage {
 public:
  // A memory drawing context with the image's bitmap selected (or no bitmap
  // when the image holds none). Releasing it deselects the bitmap.
  class Dc {
   public:
    explicit Dc(HBITMAP bitmap);
    Dc(Dc&&) noexcept = default;
    Dc& operator=(Dc&&) = delete;
    HDC get() const { return dc_.get(); }

   private:
    unique_hdc dc_;  // declared first: deleted after the selection is undone
    unique_select_object selection_;
  };

  DibImage() = default;
  DibImage(const DibImage&) = delete;
  DibImage& operator=(const DibImage&) = delete;

  // Replaces the image with a new one of the given size. On failure (zero or
  // negative size, more than kMaxImagePixels, no memory) the image holds no
  // bitmap; returns false.
  bool Create(int width, int height);
  // Deletes the bitmap, if any.
  void Destroy();

  bool IsNull() const { return !bitmap_; }
  int width() const { return width_; }
  int height() const { return height_; }

  Dc GetDC() const { return Dc(bitmap_.get()); }

  // Fills the whole image with one colour.
  void Fill(COLORREF colour);
  // Copies the whole image to (x, y) of `dest` with SRCCOPY.
  void Draw(HDC dest, int x, int y) const;

 private:
  unique_hbitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace win
