// T.dat on disk. Reading takes the first line and scans it; writing is all
// or nothing: the text goes into a temporary file beside T.dat, which then
// replaces T.dat in one step, so a failure anywhere leaves T.dat's previous
// bytes whole (or no T.dat, when there was none).
//
// T.dat itself is first opened for writing without sharing and held while
// the temporary file is written. A read-only T.dat therefore still fails
// as access denied, and a write that overlaps another opening of T.dat
// (another write, or the start-up read) fails with a sharing violation
// before anything is written. The handle is closed just before the
// replacement, since Windows cannot replace a file that is open; an
// opening that slips in between makes the replacement fail, and that is
// reported as the sharing violation it is.
#include "time/target_file.h"

#include <windows.h>

#include <atomic>
#include <string>

#include "win/unique_handle.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_file_hook.h"
#include "time/target_text.h"
#include "win/file_error.h"
#include "win/unshared_file.h"


namespace {

std::atomic<TargetFileHook> g_hook{nullptr};
std::atomic<unsigned> g_tempCounter{0};

DWORD StepFault(TargetFileStep step, const std::wstring& path) {
  const TargetFileHook hook = g_hook.load();
  return hook == nullptr ? ERROR_SUCCESS : hook(step, path);
}

[[noreturn]] void Fail(DWORD osError, const std::wstring& path) {
  throw win::FileError::FromOsError(osError, path);
}

[[noreturn]] void FailDiskFull(DWORD osError, const std::wstring& path) {
  throw win::FileError(win::FileErrorKind::DiskFull, path, osError);
}

using win::OpenWithoutSharing;

// The first kFirstLineBytes bytes of the file. False when it cannot be
// opened. A read that fails once the file is open ends the bytes there,
// as the end of the file would; the file is then never rewritten.
bool ReadLeadingBytes(const std::wstring& path, std::string* bytes) {
  win::unique_handle file = OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (!file) return false;
  if (StepFault(TargetFileStep::OpenedForReading, path) != ERROR_SUCCESS) {
    return true;
  }
  char buffer[kFirstLineBytes];
  bytes->assign(buffer, win::ReadLeadingBytes(file.get(), buffer, sizeof buffer));
  return true;
}

// A temporary file beside T.dat, deleted when it goes unless it has been
// moved into place.
class TempFile {
 public:
  explicit TempFile(const std::wstring& targetPath) {
    // Unique within the process by the counter and across processes by the
    // process id; CREATE_NEW never takes over someone else's file.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::wstring name = targetPath + L"." +
                          std::to_wstring(GetCurrentProcessId()) + L"-" +
                          std::to_wstring(++g_tempCounter) + L".tmp";
      win::unique_handle file = OpenWithoutSharing(name, GENERIC_WRITE, CREATE_NEW);
      if (file) {
        name_ = std::move(name);
        file_ = std::move(file);
        return;
      }
      error_ = GetLastError();
      if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) return;
    }
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    file_.reset();
    if (!name_.empty()) DeleteFileW(name_.c_str());
  }

  bool created() const { return !name_.empty(); }
  DWORD error() const { return error_; }
  const std::wstring& name() const { return name_; }

  // Writes, flushes and closes: 0, or the Win32 error of the first step
  // that failed (a short write counts as a full disk).
  DWORD WriteAll(const std::string& text) {
    DWORD error = ERROR_SUCCESS;
    DWORD written = 0;
    if (!WriteFile(file_.get(), text.data(), static_cast<DWORD>(text.size()),
                   &written, nullptr)) {
      error = GetLastError();
    } else if (written != text.size()) {
      error = ERROR_DISK_FULL;
    } else if (!FlushFileBuffers(file_.get())) {
      error = GetLastError();
    }
    if (!file_.reset() && error == ERROR_SUCCESS) error = GetLastError();
    return error;
  }

  // Moves the file over `targetPath`; afterwards it is no longer deleted.
  bool Replace(const std::wstring& targetPath) {
    if (!MoveFileExW(name_.c_str(), targetPath.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
      return false;
    }
    name_.clear();
    return true;
  }

 private:
  std::wstring name_;
  win::unique_handle file_;
  DWORD error_ = ERROR_SUCCESS;
};

void WriteText(const std::wstring& path, const std::string& text) {
  // Hold T.dat, when there is one, for writing and without sharing.
  // Delete access too: replacing the file takes it.
  win::unique_handle held =
      OpenWithoutSharing(path, GENERIC_WRITE | DELETE, OPEN_EXISTING);
  if (!held) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) Fail(error, path);
  }
  if (const DWORD f = StepFault(TargetFileStep::HeldForWriting, path)) {
    Fail(f, path);
  }

  TempFile temp(path);
  if (!temp.created()) Fail(temp.error(), path);
  if (const DWORD f = StepFault(TargetFileStep::CreatedTemp, path)) {
    Fail(f, path);
  }

  if (const DWORD e = temp.WriteAll(text)) FailDiskFull(e, path);
  if (const DWORD f = StepFault(TargetFileStep::WroteTemp, path)) {
    FailDiskFull(f, path);
  }

  const bool wasHeld = static_cast<bool>(held);
  held.reset();
  if (const DWORD f = StepFault(TargetFileStep::Replacing, path)) {
    Fail(f, path);
  }
  if (!temp.Replace(path)) {
    DWORD error = GetLastError();
    // T.dat was just held with write and delete access, so being refused
    // now means that someone else has opened it in the meantime: Windows
    // will not replace a file that is open.
    if (wasHeld && error == ERROR_ACCESS_DENIED) error = ERROR_SHARING_VIOLATION;
    Fail(error, path);
  }
}

}  // namespace

TargetFileHook SetTargetFileHook(TargetFileHook hook) {
  return g_hook.exchange(hook);
}

std::optional<win::FileError> ReadTargetFile(const std::wstring& path) {
  std::string bytes;
  if (ReadLeadingBytes(path, &bytes)) {
    // Whatever the text, the file is left as it is.
    StoreSharedTarget(TargetFromText(FirstLineOf(bytes)));
    return std::nullopt;
  }
  StoreSharedTarget(AddDays(Now(), kDefaultTargetOffsetDays));
  try {
    WriteTargetFile(path);
  } catch (const win::FileError& error) {
    return error;
  }
  return std::nullopt;
}

void WriteTargetFile(const std::wstring& path) {
  WriteText(path, TargetText(LoadSharedTarget()));
}
