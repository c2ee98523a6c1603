// The display window's life: initialisation, the tick, rendering, the style
// and the mouse. Painting is in display_window_paint.cpp, what the window
// does with its settings file in display_window_settings.cpp.
#include "display/display_window.h"

#include <windowsx.h>

#include <utility>

#include "display/failure_report.h"
#include "res/resource.h"
#include "time/remaining.h"
#include "win/unique_gdi.h"

DisplayWindow::DisplayWindow(TimeUnit unit, const std::wstring& programFolder,
                             const SharedTarget& target, Clock clock,
                             RightButtonHandler onRightButton)
    : win::Dialog(IDD_HORIX_DIALOG),
      unit_(unit),
      settingsFile_(programFolder + TraitsOf(unit).settingsFile),
      target_(target),
      clock_(std::move(clock)),
      onRightButton_(std::move(onRightButton)) {
  icon_ = LoadIconW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDR_MAINFRAME));
}

DisplayWindow::~DisplayWindow() = default;

BOOL DisplayWindow::OnInitDialog() {
  const HWND wnd = hwnd();
  SendMessageW(wnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
  SendMessageW(wnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

  MoveWindow(wnd, 0, 0, GetSystemMetrics(SM_CXSCREEN),
             GetSystemMetrics(SM_CYSCREEN) / 2, TRUE);

  LoadWindowSettings();

  SetLayeredWindowAttributes(wnd, kKeyColour, 0, LWA_COLORKEY);
  SetBackgroundColor(kKeyColour, true);
  // The dialog is shown once this returns, with its first number drawn and
  // the window fitted to it: it is never seen at the size above. The first
  // tick also starts the timer.
  Tick();
  return TRUE;
}

bool DisplayWindow::OnMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT& result) {
  switch (msg) {
    case WM_PAINT:
      OnPaint();
      result = 0;
      return true;
    case WM_QUERYDRAGICON:
      result = reinterpret_cast<LRESULT>(OnQueryDragIcon());
      return true;
    // The mouse handlers pass the message on afterwards.
    case WM_RBUTTONDOWN:
      if (onRightButton_) onRightButton_(*this);
      return false;
    case WM_MOUSEMOVE:
      OnMouseMove({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return false;
    case WM_LBUTTONDOWN:
      OnLButtonDown({GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return false;
    case WM_LBUTTONUP:
      OnLButtonUp();
      return false;
    case WM_CAPTURECHANGED:
      OnCaptureChanged();
      return false;
    case WM_TIMER:
      // The tick's timer calls OnTickTimer from the message loop and comes
      // here only when its message is sent to the window. The window's own
      // timers are answered here: the default processing does nothing
      // with them.
      OnTimer(static_cast<UINT_PTR>(wp));
      result = 0;
      return wp == kTickTimerId || wp == kSettingsRetryTimerId;
    default:
      return false;
  }
}

void CALLBACK DisplayWindow::OnTickTimer(HWND hwnd, UINT, UINT_PTR id, DWORD) {
  // Only display windows set this procedure on their timers.
  if (auto* window = static_cast<DisplayWindow*>(FromHandle(hwnd))) {
    window->OnTimer(id);
  }
}

void DisplayWindow::OnTimer(UINT_PTR id) {
  if (id == kTickTimerId) Tick();
  if (id == kSettingsRetryTimerId) RetrySettingsFile();
}

void DisplayWindow::Tick() {
  const ClockReading reading = clock_();
  // Before the drawing, so that its time does not delay the next tick. A
  // timer already in step is left alone: setting it is a call to the
  // window system.
  if (const std::optional<int32_t> period =
          TickTimerToSet(reading.milliseconds, tickPeriod_)) {
    if (SetTimer(hwnd(), kTickTimerId, static_cast<UINT>(*period),
                 &DisplayWindow::OnTickTimer)) {
      tickPeriod_ = *period;
    }
  }
  DrawNumberIfChanged(reading.local);
}

void DisplayWindow::DrawNumberIfChanged(const TargetTime& now) {
  const TargetTime target = target_.Load();
  const int32_t value = ComponentOf(ComputeRemaining(target, now), unit_);
  if (lastDrawn_ && *lastDrawn_ == value) return;
  lastDrawn_ = value;
  text_ = FormatValue(value);
  RenderInAFontThatFits();
  RepaintNow();
}

void DisplayWindow::RenderInAFontThatFits() {
  // A number too large to draw in the window's font (a huge font at a high
  // resolution, and many digits) is drawn in the default font, which any
  // number fits: a window of no size could no longer be reached.
  if (!RenderValue()) {
    UseDefaultFont();
    RenderValue();
  }
}

bool DisplayWindow::RenderValue() {
  const int length = static_cast<int>(text_.size());
  SIZE extent{};
  {
    const win::DibImage::Dc dc = image_.GetDC();
    const win::unique_select_object font(dc.get(), font_.get());
    GetTextExtentPoint32W(dc.get(), text_.c_str(), length, &extent);
  }

  // Most numbers are as wide as the last one: the image is kept then, and
  // only drawn over.
  const int width = extent.cx + 5;
  const int height = extent.cy;
  if (image_.width() != width || image_.height() != height) {
    image_.Create(width, height);
  }

  if (!image_.IsNull()) {
    const win::DibImage::Dc dc = image_.GetDC();
    SetBkMode(dc.get(), TRANSPARENT);
    SetBkColor(dc.get(), kKeyColour);
    SetROP2(dc.get(), R2_COPYPEN);
    const RECT all{0, 0, image_.width(), image_.height()};
    ExtTextOutW(dc.get(), 0, 0, ETO_OPAQUE, &all, L"", 0, nullptr);
    const win::unique_select_object font(dc.get(), font_.get());
    SetTextColor(dc.get(), textColour_);
    TextOutW(dc.get(), 0, 0, text_.c_str(), length);
  }

  RECT before;
  GetWindowRect(hwnd(), &before);
  RECT fitted = before;
  fitted.right = fitted.left + image_.width();
  fitted.bottom = fitted.top + image_.height();
  // A window already of the image's size is left where it is: moving it
  // would cost a trip to the window system for nothing.
  if (!EqualRect(&before, &fitted)) MoveWindowTo(fitted);
  return !image_.IsNull();
}

WindowStyle DisplayWindow::Style() const {
  WindowStyle style;
  style.font = font_.GetLogFont();
  style.textColour = textColour_;
  return style;
}

void DisplayWindow::ApplyStyle(const WindowStyle& style) {
  StopWaitingForSettingsFile();
  textColour_ = style.textColour;
  WindowFont other;
  const bool made = other.CreateFromLogFont(style.font);
  if (made) std::swap(font_, other);  // `other` now holds the font it had
  // The number last drawn, in the new style; the next tick draws the
  // number for a new target if it differs.
  if (!RenderValue() && made) {
    std::swap(font_, other);
    RenderValue();
  }
  try {
    SaveWindowSettings();
  } catch (const win::FileError& error) {
    ShowSaveFailed(hwnd());
  }
  RepaintNow();
}

void DisplayWindow::RepaintNow() {
  InvalidateRect(hwnd(), nullptr, PaintCoversClient() ? FALSE : TRUE);
  UpdateWindow(hwnd());
}

bool DisplayWindow::PaintCoversClient() const {
  // The paint copies the image over the whole window in one go. Erasing
  // first would put a frame of nothing but the key colour into the
  // window's surface, and under Wine any thread of the process that goes
  // idle sends every window's surface to X: another number's tick, which
  // comes at the same moment, would show that empty frame and pay for it.
  // A window the image does not cover (none could be made, or it is
  // minimised) is erased to the background.
  if (image_.IsNull() || IsIconic(hwnd())) return false;
  RECT client;
  GetClientRect(hwnd(), &client);
  return image_.width() >= client.right && image_.height() >= client.bottom;
}

void DisplayWindow::MoveWindowTo(const RECT& rect) {
  MoveWindow(hwnd(), rect.left, rect.top, rect.right - rect.left,
             rect.bottom - rect.top, TRUE);
}

void DisplayWindow::OnLButtonDown(POINT point) {
  grabPoint_ = point;
  RECT rect;
  GetWindowRect(hwnd(), &rect);
  pressCorner_ = {rect.left, rect.top};
  dragging_ = true;
  SetCapture(hwnd());
}

void DisplayWindow::OnMouseMove(POINT point) {
  SetCursor(LoadCursorW(nullptr, IDC_SIZEALL));
  if (!dragging_) return;
  RECT rect;
  GetWindowRect(hwnd(), &rect);
  ClientToScreen(hwnd(), &point);
  OffsetRect(&rect, point.x - grabPoint_.x - rect.left,
             point.y - grabPoint_.y - rect.top);
  MoveWindowTo(rect);
}

void DisplayWindow::OnLButtonUp() {
  // Ended before the capture goes, so that its WM_CAPTURECHANGED finds no
  // drag left to end.
  dragging_ = false;
  ReleaseCapture();
  SaveAfterPress();
}

void DisplayWindow::OnCaptureChanged() {
  if (!dragging_) return;
  dragging_ = false;
  SaveAfterPress();
}

void DisplayWindow::SaveAfterPress() {
  if (waitingForSettingsFile_) {
    RECT rect;
    GetWindowRect(hwnd(), &rect);
    // A click that moved nothing leaves the user's file alone.
    if (rect.left == pressCorner_.x && rect.top == pressCorner_.y) return;
    StopWaitingForSettingsFile();
  }
  try {
    SaveWindowSettings();
  } catch (const win::FileError& error) {
    // After a drag the Seconds window shows the error's own report first.
    ReportFileError(error, /*reportFirst=*/true);
  }
}
