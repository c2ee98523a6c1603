// A display window: one floating number (days, hours, minutes or seconds
// left until the target) on a borderless, topmost, colour-keyed dialog,
// ticking every 100 ms, dragged with the left button, and remembering its
// place, colour and font in a settings file of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>

#include "display/window_font.h"
#include "display/time_unit.h"
#include "win/dialog.h"
#include "win/dib_image.h"
#include "win/file_error.h"

// The colour of every image's background and every window's colour key.
inline constexpr COLORREF KeyColour = 0xFFFFFF;
inline constexpr COLORREF kDefaultTextColour = 255;
inline constexpr UINT_PTR kTickTimerId = 1;
inline constexpr UINT kTickMilliseconds = 100;
inline constexpr int kDefaultFontTenths = 400;
inline constexpr wchar_t kDefaultFontFace[] = L"黑体";

class CHorixDlg : public win::Dialog {
 public:
  // `programFolder` ends with a backslash; the window's files live there.
  CHorixDlg(TimeUnit unit, std::wstring programFolder);
  ~CHorixDlg() override;

  // What the settings dialog reads and replaces.
  COLORREF m_textColour = kDefaultTextColour;
  CFontSrlz m_font;
  std::wstring m_text;  // the text last drawn
  RECT m_windowRect{};  // screen coordinates
  std::wstring m_targetPath;

  // Draws m_text into a new image 5 pixels wider than the text and fits the
  // window to it, keeping the top-left corner. Does not repaint.
  void RenderValue();
  // Writes the window's rectangle, colour and font over the first 112 bytes
  // of its existing settings file. Throws win::FileError; never creates it.
  void SaveWindowSettings();
  // Reads the settings file, or creates it on the first run; sets the
  // rectangle, colour, font and image and places the window. Reports its own
  // errors; never fails.
  void LoadWindowSettings();
  // Invalidates the whole window with erasing and paints it before returning.
  void RepaintNow();

  using win::Dialog::hwnd;
  TimeUnit unit() const { return unit_; }
  const win::DibImage& image() const { return m_image; }
  const std::wstring& settingsPath() const { return m_settingsPath; }
  // The number currently drawn, none before the first tick.
  std::optional<int32_t> lastDrawn() const { return m_lastDrawn; }

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter does nothing
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;

 private:
  void OnPaint();
  HICON OnQueryDragIcon() const { return m_icon; }
  void OnRButtonDown();
  void OnMouseMove(POINT point);
  void OnLButtonDown(POINT point);
  void OnLButtonUp();
  void OnTimer(UINT_PTR id);

  // The defaults used whenever the file gives no usable settings.
  void UseDefaultSettings();
  void CreateFirstRunFile();
  void MoveWindowTo(const RECT& rect);
  void ReportFileError(const win::FileError& error, bool reportFirst);

  const TimeUnit unit_;
  const std::wstring programFolder_;
  HICON m_icon = nullptr;  // shared resource icon: never destroyed
  win::DibImage m_image;
  bool m_dragging = false;
  POINT m_grabPoint{};
  std::wstring m_settingsPath;
  std::optional<int32_t> m_lastDrawn;
};
