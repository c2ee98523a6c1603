// The window's settings file: its rectangle, text colour and font as one
// 112-byte record next to the program. Read once at start-up, created on
// the first run, and overwritten in place (never created) by every save.
#include <array>

#include "display/horix_dlg.h"
#include "display/settings_record.h"
#include "win/app_message_box.h"
#include "win/unique_handle.h"

namespace {

// No sharing in every mode: no other opener can read or write the file
// while it is open.
win::unique_handle OpenSettingsFile(const std::wstring& path, DWORD access,
                                 DWORD disposition) {
  return win::unique_handle(CreateFileW(path.c_str(), access, 0, nullptr,
                                     disposition, FILE_ATTRIBUTE_NORMAL,
                                     nullptr));
}

// Up to kSettingsRecordSize bytes from the start of the file; fewer when the
// file is shorter or a read fails.
size_t ReadRecordBytes(HANDLE file,
                       std::array<uint8_t, kSettingsRecordSize>& bytes) {
  size_t total = 0;
  while (total < bytes.size()) {
    DWORD got = 0;
    if (!ReadFile(file, bytes.data() + total,
                  static_cast<DWORD>(bytes.size() - total), &got, nullptr) ||
        got == 0) {
      break;
    }
    total += got;
  }
  return total;
}

// Writes the whole record at the start of an open file and closes it.
void WriteRecordAndClose(win::unique_handle file, const SettingsRecord& record,
                         const std::wstring& path) {
  const auto bytes = EncodeSettingsRecord(record);
  DWORD written = 0;
  if (!WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()),
                 &written, nullptr)) {
    throw win::FileError::FromOsError(GetLastError(), path);
  }
  if (written != bytes.size()) {
    throw win::FileError(win::FileErrorKind::DiskFull, path);
  }
  if (!file.reset()) throw win::FileError::FromOsError(GetLastError(), path);
}

SettingsRecord MakeRecord(const RECT& rect, COLORREF colour,
                          const CFontSrlz& font) {
  SettingsRecord record;
  record.left = rect.left;
  record.top = rect.top;
  record.right = rect.right;
  record.bottom = rect.bottom;
  record.colour = colour;
  record.font = font.Store();
  return record;
}

}  // namespace

void CHorixDlg::LoadWindowSettings() {
  win::unique_handle file =
      OpenSettingsFile(m_settingsPath, GENERIC_READ, OPEN_EXISTING);
  if (!file) {
    const DWORD reason = GetLastError();
    UseDefaultSettings();
    // Only a missing file is created; a locked or forbidden one is left
    // alone, without a word.
    if (reason == ERROR_FILE_NOT_FOUND) CreateFirstRunFile();
    return;
  }

  std::array<uint8_t, kSettingsRecordSize> bytes{};
  const size_t size = ReadRecordBytes(file.get(), bytes);
  file.reset();

  // A short file, or one whose rectangle or font cannot be used, counts as
  // unreadable: defaults in memory, the file left as it is.
  const std::optional<SettingsRecord> record =
      DecodeSettingsRecord(bytes.data(), size);
  if (!record || !IsUsableCorner(*record) || !IsUsableSize(*record) ||
      !IsUsableFont(record->font)) {
    UseDefaultSettings();
    return;
  }
  CFontSrlz font;
  if (!font.Load(record->font)) {
    UseDefaultSettings();
    return;
  }

  m_windowRect = {record->left, record->top, record->right, record->bottom};
  m_textColour = record->colour;
  m_font = std::move(font);
  MoveWindowTo(m_windowRect);
  m_image.Create(m_windowRect.right - m_windowRect.left,
                 m_windowRect.bottom - m_windowRect.top);
  m_image.Fill(KeyColour);
}

void CHorixDlg::UseDefaultSettings() {
  GetClientRect(hwnd(), &m_windowRect);
  m_textColour = kDefaultTextColour;
  m_image.Create(m_windowRect.right - m_windowRect.left,
                 m_windowRect.bottom - m_windowRect.top);
  m_image.Fill(KeyColour);
  const win::DibImage::Dc dc = m_image.GetDC();
  m_font.CreatePointFont(kDefaultFontTenths, kDefaultFontFace, dc.get());
}

void CHorixDlg::CreateFirstRunFile() {
  const TimeUnitTraits traits = TraitsOf(unit_);
  bool created = false;
  try {
    win::unique_handle file = OpenSettingsFile(
        m_settingsPath, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
    if (!file) throw win::FileError::FromOsError(GetLastError(), m_settingsPath);
    created = true;
    RECT rect;
    GetWindowRect(hwnd(), &rect);
    OffsetRect(&rect, traits.firstRunOffsetX, traits.firstRunOffsetY);
    WriteRecordAndClose(std::move(file), MakeRecord(rect, m_textColour, m_font),
                        m_settingsPath);
    m_windowRect = rect;
    MoveWindowTo(m_windowRect);
  } catch (const win::FileError& error) {
    // A file this run created but could not fill would pass for a user's
    // broken settings at the next start; take it away so that the next
    // start creates it again.
    if (created) DeleteFileW(m_settingsPath.c_str());
    ReportFileError(error, /*reportFirst=*/false);
  }
}

void CHorixDlg::SaveWindowSettings() {
  win::unique_handle file =
      OpenSettingsFile(m_settingsPath, GENERIC_WRITE, OPEN_EXISTING);
  const DWORD openError = file ? ERROR_SUCCESS : GetLastError();
  GetWindowRect(hwnd(), &m_windowRect);
  if (!file) throw win::FileError::FromOsError(openError, m_settingsPath);
  WriteRecordAndClose(std::move(file),
                      MakeRecord(m_windowRect, m_textColour, m_font),
                      m_settingsPath);
}

void CHorixDlg::ReportFileError(const win::FileError& error, bool reportFirst) {
  const bool withReport = TraitsOf(unit_).reportsFileError;
  if (withReport && reportFirst) error.ReportError(hwnd());
  win::AppMessageBox(hwnd(), win::kSaveFailedText);
  if (withReport && !reportFirst) error.ReportError(hwnd());
}
