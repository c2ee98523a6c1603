/*
 * Reads and writes one settings record, opening the file anew for each operation and keeping no
 * handle between calls. Load reports problems through its result, while Save and Create throw.
 * Both writers share WriteRecordAndClose, which takes ownership of the handle.
 */
#include "display/window_settings_file.h"

#include <windows.h>

#include <array>

#include "win/file_error.h"
#include "win/unique_handle.h"
#include "win/unshared_file.h"

namespace {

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
  // Closing explicitly lets a failed close be reported as an error too.
  if (!file.reset()) throw win::FileError::FromOsError(GetLastError(), path);
}

}  // namespace

WindowSettingsFile::Loaded WindowSettingsFile::Load() const {
  Loaded loaded;
  win::unique_handle file =
      win::OpenWithoutSharing(path_, GENERIC_READ, OPEN_EXISTING);
  if (!file) {
    // Other failures, such as a locked file or a missing folder (ERROR_PATH_NOT_FOUND), leave
    // `missing` false, so the caller can tell them from a first run.
    loaded.missing = GetLastError() == ERROR_FILE_NOT_FOUND;
    return loaded;
  }
  std::array<uint8_t, kSettingsRecordSize> bytes{};
  const size_t size =
      win::ReadLeadingBytes(file.get(), bytes.data(), bytes.size());
  file.reset();
  loaded.record = DecodeSettingsRecord(bytes.data(), size);
  return loaded;
}

void WindowSettingsFile::Save(const SettingsRecord& record) const {
  win::unique_handle file =
      win::OpenWithoutSharing(path_, GENERIC_WRITE, OPEN_EXISTING);
  if (!file) throw win::FileError::FromOsError(GetLastError(), path_);
  WriteRecordAndClose(std::move(file), record, path_);
}

void WindowSettingsFile::Create(const SettingsRecord& record) const {
  win::unique_handle file = win::OpenWithoutSharing(
      path_, GENERIC_READ | GENERIC_WRITE, CREATE_ALWAYS);
  if (!file) throw win::FileError::FromOsError(GetLastError(), path_);
  try {
    WriteRecordAndClose(std::move(file), record, path_);
  } catch (const win::FileError&) {
    // The handle was moved into WriteRecordAndClose and is closed by the time this handler runs;
    // an unshared open handle would block the deletion.
    DeleteFileW(path_.c_str());
    throw;
  }
}
