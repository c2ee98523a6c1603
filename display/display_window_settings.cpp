// What a display window does with its settings file: which settings it
// takes from it, when it creates it, and how a failure is reported.
#include "display/display_window.h"
#include "win/app_message_box.h"

void CHorixDlg::LoadWindowSettings() {
  const WindowSettingsFile::Loaded loaded = settingsFile_.Load();
  if (!loaded.record) {
    UseDefaultSettings();
    // Only a missing file is created; a locked or forbidden one is left
    // alone, without a word, and so is one too short to hold a record.
    if (loaded.missing) CreateFirstRunFile();
    return;
  }

  // A file whose rectangle or font cannot be used counts as unreadable:
  // defaults in memory, the file left as it is.
  const SettingsRecord& record = *loaded.record;
  if (!IsUsableRect(record) || !IsUsableFont(record.font)) {
    UseDefaultSettings();
    return;
  }
  CFontSrlz font;
  if (!font.Load(record.font)) {
    UseDefaultSettings();
    return;
  }

  windowRect_ = {record.left, record.top, record.right, record.bottom};
  textColour_ = record.colour;
  font_ = std::move(font);
  MoveWindowTo(windowRect_);
  image_.Create(windowRect_.right - windowRect_.left,
                windowRect_.bottom - windowRect_.top);
  image_.Fill(kKeyColour);
}

void CHorixDlg::UseDefaultSettings() {
  GetClientRect(hwnd(), &windowRect_);
  textColour_ = kDefaultTextColour;
  image_.Create(windowRect_.right - windowRect_.left,
                windowRect_.bottom - windowRect_.top);
  image_.Fill(kKeyColour);
  const win::DibImage::Dc dc = image_.GetDC();
  font_.CreatePointFont(kDefaultFontTenths, kDefaultFontFace, dc.get());
}

void CHorixDlg::CreateFirstRunFile() {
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
  windowRect_ = rect;
  MoveWindowTo(windowRect_);
}

void CHorixDlg::SaveWindowSettings() {
  GetWindowRect(hwnd(), &windowRect_);
  settingsFile_.Save(RecordOf(windowRect_));
}

SettingsRecord CHorixDlg::RecordOf(const RECT& rect) const {
  SettingsRecord record;
  record.left = rect.left;
  record.top = rect.top;
  record.right = rect.right;
  record.bottom = rect.bottom;
  record.colour = textColour_;
  record.font = font_.Store();
  return record;
}

void CHorixDlg::ReportFileError(const win::FileError& error, bool reportFirst) {
  win::OwnReport own = win::OwnReport::None;
  if (TraitsOf(unit_).reportsFileError) {
    own = reportFirst ? win::OwnReport::Before : win::OwnReport::After;
  }
  win::ReportSaveFailed(hwnd(), error, own);
}
