// Owning handles for GDI objects and device contexts. Each type is
// move-only and releases exactly what it holds, the way it was obtained.
// Declare a GDI object before the selection guard that selects it, so that
// unwinding restores the selection first and deletes the object after.
#pragma once

#include <windows.h>

#include <utility>

namespace win {

// A GDI object (font, bitmap, brush, pen) released with DeleteObject.
template <typename Handle>
class unique_gdi_object {
 public:
  unique_gdi_object() = default;
  explicit unique_gdi_object(Handle h) : h_(h) {}
  ~unique_gdi_object() { reset(); }
  unique_gdi_object(unique_gdi_object&& other) noexcept : h_(other.release()) {}
  unique_gdi_object& operator=(unique_gdi_object&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_gdi_object(const unique_gdi_object&) = delete;
  unique_gdi_object& operator=(const unique_gdi_object&) = delete;

  Handle get() const { return h_; }
  explicit operator bool() const { return h_ != nullptr; }
  Handle release() { return std::exchange(h_, nullptr); }
  void reset(Handle h = nullptr) {
    const Handle old = std::exchange(h_, h);
    if (old) DeleteObject(old);
  }

 private:
  Handle h_ = nullptr;
};

using unique_hfont = unique_gdi_object<HFONT>;
using unique_hbitmap = unique_gdi_object<HBITMAP>;
using unique_hbrush = unique_gdi_object<HBRUSH>;

// A memory device context from CreateCompatibleDC, released with DeleteDC.
class unique_hdc {
 public:
  unique_hdc() = default;
  explicit unique_hdc(HDC dc) : dc_(dc) {}
  ~unique_hdc() { reset(); }
  unique_hdc(unique_hdc&& other) noexcept : dc_(other.release()) {}
  unique_hdc& operator=(unique_hdc&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_hdc(const unique_hdc&) = delete;
  unique_hdc& operator=(const unique_hdc&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }
  HDC release() { return std::exchange(dc_, nullptr); }
  void reset(HDC dc = nullptr) {
    const HDC old = std::exchange(dc_, dc);
    if (old) DeleteDC(old);
  }

 private:
  HDC dc_ = nullptr;
};

// A window's device context from GetDC, released to that window.
class unique_hdc_window {
 public:
  explicit unique_hdc_window(HWND hwnd) : hwnd_(hwnd), dc_(GetDC(hwnd)) {}
  ~unique_hdc_window() {
    if (dc_) ReleaseDC(hwnd_, dc_);
  }
  unique_hdc_window(unique_hdc_window&& other) noexcept
      : hwnd_(other.hwnd_), dc_(std::exchange(other.dc_, nullptr)) {}
  unique_hdc_window& operator=(unique_hdc_window&&) = delete;
  unique_hdc_window(const unique_hdc_window&) = delete;
  unique_hdc_window& operator=(const unique_hdc_window&) = delete;

  HDC get() const { return dc_; }
  explicit operator bool() const { return dc_ != nullptr; }

 private:
  HWND hwnd_;
  HDC dc_;
};

// BeginPaint ... EndPaint for one WM_PAINT.
class unique_hdc_paint {
 public:
  explicit unique_hdc_paint(HWND hwnd) : hwnd_(hwnd) {
    dc_ = BeginPaint(hwnd_, &ps_);
  }
  ~unique_hdc_paint() { EndPaint(hwnd_, &ps_); }
  unique_hdc_paint(const unique_hdc_paint&) = delete;
  unique_hdc_paint& operator=(const unique_hdc_paint&) = delete;

  HDC get() const { return dc_; }

 private:
  HWND hwnd_;
  PAINTSTRUCT ps_{};
  HDC dc_ = nullptr;
};

// Selects an object into a DC and puts the previous one back on destruction.
// Selecting a null object does nothing.
class unique_select_object {
 public:
  unique_select_object(HDC dc, HGDIOBJ object)
      : dc_(dc), previous_(dc && object ? SelectObject(dc, object) : nullptr) {}
  ~unique_select_object() {
    if (previous_ && previous_ != HGDI_ERROR) SelectObject(dc_, previous_);
  }
  unique_select_object(unique_select_object&& other) noexcept
      : dc_(other.dc_), previous_(std::exchange(other.previous_, nullptr)) {}
  unique_select_object& operator=(unique_select_object&&) = delete;
  unique_select_object(const unique_select_object&) = delete;
  unique_select_object& operator=(const unique_select_object&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

}  // namespace win
