// What a display window does with its settings file: which settings it
// takes from it, when it creates it, and how a failure is reported.
#include "display/display_window.h"
#include "display/failure_report.h"

void DisplayWindow::LoadWindowSettings() {
  const WindowSettingsFile::Loaded loaded = settingsFile_.Load();
  if (loaded.record) {
    TakeRecord(*loaded.record);
    return;
  }
  UseDefaultSettings();
  // Only a missing file is created; one too short to hold a record, or a
  // forbidden one, is left alone, without a word. One that another program
  // holds is the user's, only not to be had now: it is read again a while
  // later.
  if (loaded.missing) CreateFirstRunFile();
  if (loaded.unreadable) {
    waitingForSettingsFile_ = true;
    SetTimer(hwnd(), kSettingsRetryTimerId, kSettingsRetryMilliseconds,
             nullptr);
  }
}

void DisplayWindow::TakeRecord(const SettingsRecord& record) {
  // A whole record is used part by part: its colour always, and its
  // top-left corner, its size and its font each where they can be used; a
  // part that cannot be used takes its default alone (the corner and size
  // of the window as initialisation placed it, the default font). The file
  // is left as it is either way.
  RECT rect;
  GetClientRect(hwnd(), &rect);
  if (IsUsableCorner(record)) OffsetRect(&rect, record.left, record.top);
  if (IsUsableSize(record)) {
    rect.right = rect.left + (record.right - record.left);
    rect.bottom = rect.top + (record.bottom - record.top);
  }
  textColour_ = record.colour;
  MoveWindowTo(rect);
  WindowFont font;
  if (IsUsableFont(record.font) && font.Load(record.font)) {
    font_ = std::move(font);
  } else {
    UseDefaultFont();
  }
}

void DisplayWindow::RetrySettingsFile() {
  if (!waitingForSettingsFile_) {
    KillTimer(hwnd(), kSettingsRetryTimerId);
    return;
  }
  // Not under the user's hands: while the window is dragged, or its
  // settings dialog is open (the window is disabled then), the next look.
  if (dragging_ || !IsWindowEnabled(hwnd())) return;
  // One look: the window's ticks do not wait for the holder.
  const WindowSettingsFile::Loaded loaded = settingsFile_.Load(false);
  if (loaded.unreadable) return;
  StopWaitingForSettingsFile();
  // Gone, or cut short meanwhile: the defaults stay, as at a start.
  if (!loaded.record) return;
  TakeRecord(*loaded.record);
  if (lastDrawn_) {
    // The number drawn, at its place and in its style.
    RenderInAFontThatFits();
    RepaintNow();
  }
}

void DisplayWindow::StopWaitingForSettingsFile() {
  if (!waitingForSettingsFile_) return;
  waitingForSettingsFile_ = false;
  KillTimer(hwnd(), kSettingsRetryTimerId);
}

void DisplayWindow::UseDefaultSettings() {
  textColour_ = kDefaultTextColour;
  UseDefaultFont();
}

void DisplayWindow::UseDefaultFont() {
  // No image yet: the first number is drawn at its own size.
  const win::DibImage::Dc dc = image_.GetDC();
  font_.CreatePointFont(kDefaultFontTenths, kDefaultFontFace, dc.get());
}

void DisplayWindow::CreateFirstRunFile() {
  const TimeUnitTraits traits = TraitsOf(unit_);
  RECT rect;
  GetWindowRect(hwnd(), &rect);
  OffsetRect(&rect, traits.firstRunOffsetX, traits.firstRunOffsetY);
  try {
    settingsFile_.Create(RecordOf(rect));
  } catch (const win::FileError& error) {
    ReportFileError(error, /*reportFirst=*/false);
    return;
  }
  MoveWindowTo(rect);
}

void DisplayWindow::SaveWindowSettings() {
  RECT rect;
  GetWindowRect(hwnd(), &rect);
  settingsFile_.Save(RecordOf(rect));
}

SettingsRecord DisplayWindow::RecordOf(const RECT& rect) const {
  SettingsRecord record;
  record.left = rect.left;
  record.top = rect.top;
  record.right = rect.right;
  record.bottom = rect.bottom;
  record.colour = textColour_;
  record.font = font_.Store();
  return record;
}

void DisplayWindow::ReportFileError(const win::FileError& error,
                                    bool reportFirst) {
  const bool own = TraitsOf(unit_).reportsFileError;
  if (own && reportFirst) ShowFileError(hwnd(), error);
  ShowSaveFailed(hwnd());
  if (own && !reportFirst) ShowFileError(hwnd(), error);
}
