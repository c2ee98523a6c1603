/*
 * Moves one fixed-size settings record between memory and disk. Load turns the outcome of the read
 * into a record or a flag, while Save and Create open the file differently and then hand the
 * handle to one shared helper, which reports failures by throwing.
 */
#include "display/window_settings_file.h"

#include <windows.h>

#include <array>

#include "win/file_error.h"
#include "win/shared_file.h"
#include "win/unique_handle.h"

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
  // Closed explicitly so that a failing close is reported too.
  if (!file.reset()) throw win::FileError::FromOsError(GetLastError(), path);
}

}  // namespace

WindowSettingsFile::Loaded WindowSettingsFile::Load(bool waitOutHold) const {
  Loaded loaded;
  std::array<uint8_t, kSettingsRecordSize> bytes{};
  const win::FileStart start =
      win::ReadFileStart(path_, bytes.data(), bytes.size(), waitOutHold);
  switch (start.status) {
    case win::FileStart::Status::Read:
      loaded.record = DecodeSettingsRecord(bytes.data(), start.size);
      break;
    case win::FileStart::Status::Missing:
      // Any other error under Missing leaves both flags false and the record empty.
      loaded.missing = start.error == ERROR_FILE_NOT_FOUND;
      break;
    case win::FileStart::Status::Unreadable:
      loaded.unreadable = true;
      break;
  }
  return loaded;
}

void WindowSettingsFile::Save(const SettingsRecord& record) const {
  win::unique_handle file;
  // The lambda hands back each attempt's error code, and the last attempt's handle stays in file.
  const DWORD error = win::WaitOutHolders([&] {
    file = win::OpenFile(path_, GENERIC_WRITE, win::kShareWithReaders,
                         OPEN_EXISTING);
    return file ? ERROR_SUCCESS : GetLastError();
  });
  if (!file) throw win::FileError::FromOsError(error, path_);
  WriteRecordAndClose(std::move(file), record, path_);
}

void WindowSettingsFile::Create(const SettingsRecord& record) const {
  win::unique_handle file =
      win::OpenFile(path_, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  // Thrown outside the try, so a failed open deletes nothing.
  if (!file) throw win::FileError::FromOsError(GetLastError(), path_);
  try {
    WriteRecordAndClose(std::move(file), record, path_);
  } catch (const win::FileError&) {
    // Unwinding has already closed the moved handle; opened without delete sharing, it would block
    // this deletion.
    DeleteFileW(path_.c_str());
    throw;
  }
}
