// A display window: one floating number (days, hours, minutes or seconds
// left until the target) on a borderless, topmost, colour-keyed dialog,
// ticking ten times a second in step with its clock, dragged with the left
// button, and remembering its place, colour and font in a settings file of
// its own. It is given the target it counts down to and the clock it reads
// when it is made.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "display/time_unit.h"
#include "display/window_font.h"
#include "display/window_settings_file.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/tick_schedule.h"
#include "win/dialog.h"
#include "win/dib_image.h"
#include "win/file_error.h"

// The colour of every image's background and every window's colour key.
inline constexpr COLORREF kKeyColour = 0xFFFFFF;
inline constexpr COLORREF kDefaultTextColour = 255;
inline constexpr UINT_PTR kTickTimerId = 1;
// While another program holds the window's settings file, the window looks
// at it again this often.
inline constexpr UINT_PTR kSettingsRetryTimerId = 2;
inline constexpr UINT kSettingsRetryMilliseconds = 1000;
inline constexpr int kDefaultFontTenths = 400;
inline constexpr wchar_t kDefaultFontFace[] = L"黑体";

// How a window draws its number.
struct WindowStyle {
  LOGFONTW font{};
  COLORREF textColour = 0;
};

class DisplayWindow : public win::Dialog {
 public:
  // What a right-button press on the window runs before the press goes on
  // to the window's default handling.
  using RightButtonHandler = std::function<void(DisplayWindow& window)>;

  // `programFolder` ends with a backslash; the window's files live there.
  // Each tick reads `clock` and `target`, which must outlive the window.
  DisplayWindow(TimeUnit unit, const std::wstring& programFolder,
                const SharedTarget& target, Clock clock,
                RightButtonHandler onRightButton = nullptr);
  ~DisplayWindow() override;

  using win::Dialog::hwnd;

  // The font and colour the window draws in now.
  WindowStyle Style() const;

  // Takes the new font and colour, draws the number last drawn in them,
  // fits the window to it keeping the top-left corner, saves the settings
  // file (a failed save is reported with the application's box) and
  // repaints. The window keeps the font it has when the new one cannot be
  // created, or its number cannot be drawn in it (an image past the size
  // limit), so that it never shrinks to nothing.
  void ApplyStyle(const WindowStyle& style);

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override {}  // Enter does nothing
  bool OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) override;
  // While the image is the size of the window and it is not minimised.
  bool PaintCoversClient() const override;

 private:
  void OnPaint();
  // The tick timer's procedure. The message loop calls it for the timer's
  // message in place of the window procedure, so that a tick, ten times a
  // second, goes through none of the dialog's default processing.
  static void CALLBACK OnTickTimer(HWND hwnd, UINT msg, UINT_PTR id,
                                   DWORD time);
  HICON OnQueryDragIcon() const { return icon_; }
  void OnMouseMove(POINT point);
  void OnLButtonDown(POINT point);
  void OnLButtonUp();
  // The mouse capture went elsewhere (a dialog, another program's window)
  // during a drag: the drag ends there, as a release would end it.
  void OnCaptureChanged();
  void OnTimer(UINT_PTR id);
  // The end of a left-button press: saves the settings file, reporting a
  // failure (not the file another program held at start-up, unless the
  // window has been moved since).
  void SaveAfterPress();
  // Reads the clock once: sets the tick's timer again when it would not
  // land just after the next tenth of a second (TickTimerToSet), then draws
  // the number of that reading if it changed.
  void Tick();
  // Reads the target; renders and repaints when the number for `now`
  // differs from the one drawn.
  void DrawNumberIfChanged(const TargetTime& now);

  // Draws text_ into a new image 5 pixels wider than the text and fits the
  // window to it, keeping the top-left corner. Does not repaint. False when
  // no image of that size can be made (the window then has none, and
  // shrinks to nothing).
  bool RenderValue();
  // RenderValue, in the default font where the window's own would need an
  // image too large to be made.
  void RenderInAFontThatFits();
  // Invalidates the whole window and paints it before returning; with
  // erasing only where the paint does not cover it (PaintCoversClient).
  void RepaintNow();

  // Reads the settings file, or creates it on the first run; sets the
  // rectangle, colour and font and places the window. Reports its own
  // errors; never fails.
  void LoadWindowSettings();
  // Writes the window's rectangle, colour and font over the first 112 bytes
  // of its existing settings file. Throws win::FileError; never creates it.
  void SaveWindowSettings();
  // Takes the usable parts of a stored record and places the window.
  void TakeRecord(const SettingsRecord& record);
  // Reads the settings file again while another program held it at
  // start-up, and takes its record once it can be read.
  void RetrySettingsFile();
  // The settings file's bytes are the user's again to overwrite.
  void StopWaitingForSettingsFile();
  // The defaults used when the file gives no record at all.
  void UseDefaultSettings();
  // The default font, for the drawing context of the image.
  void UseDefaultFont();
  void CreateFirstRunFile();
  SettingsRecord RecordOf(const RECT& rect) const;
  void MoveWindowTo(const RECT& rect);
  // Our box, with the error's own report where this window gives it.
  void ReportFileError(const win::FileError& error, bool reportFirst);

  const TimeUnit unit_;
  const WindowSettingsFile settingsFile_;
  const SharedTarget& target_;
  const Clock clock_;
  const RightButtonHandler onRightButton_;
  HICON icon_ = nullptr;  // shared resource icon: never destroyed
  COLORREF textColour_ = kDefaultTextColour;
  WindowFont font_;
  std::wstring text_;  // the text last drawn
  win::DibImage image_;
  bool dragging_ = false;
  POINT grabPoint_{};
  POINT pressCorner_{};  // the window's top-left corner at the press
  // The settings file was there but could not be read: the window runs on
  // defaults, which are not written over the file until the user moves or
  // restyles the window, and the file is read again meanwhile.
  bool waitingForSettingsFile_ = false;
  std::optional<int32_t> lastDrawn_;  // drawn before the window is shown
  int32_t tickPeriod_ = 0;  // what the tick's timer repeats at; 0: not set
};
