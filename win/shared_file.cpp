#include "win/shared_file.h"

namespace win {

unique_handle OpenFile(const std::wstring& path, DWORD access, DWORD share,
                       DWORD disposition) {
  return unique_handle(CreateFileW(path.c_str(), access, share, nullptr,
                                   disposition, FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
}

bool IsHeld(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

DWORD WaitOutHolders(const std::function<DWORD()>& attempt) {
  const ULONGLONG start = GetTickCount64();
  DWORD wait = 10;
  for (;;) {
    const DWORD error = attempt();
    if (!IsHeld(error)) return error;
    const ULONGLONG spent = GetTickCount64() - start;
    if (spent >= kHoldBoundMilliseconds) return error;
    // Each wait twice the last, the last one cut to the bound.
    const DWORD left = static_cast<DWORD>(kHoldBoundMilliseconds - spent);
    Sleep(wait < left ? wait : left);
    wait *= 2;
  }
}

namespace {

// Reads from the file's start until `size` bytes are there or the file
// ends: 0, or the error of a read that failed.
DWORD ReadUpTo(HANDLE file, void* buffer, size_t size, size_t* total) {
  auto* const bytes = static_cast<char*>(buffer);
  *total = 0;
  while (*total < size) {
    DWORD got = 0;
    if (!ReadFile(file, bytes + *total, static_cast<DWORD>(size - *total), &got,
                  nullptr)) {
      return GetLastError();
    }
    if (got == 0) break;
    *total += got;
  }
  return ERROR_SUCCESS;
}

}  // namespace

FileStart ReadFileStart(const std::wstring& path, void* buffer, size_t size,
                        bool waitOutHold) {
  FileStart start;
  const auto read = [&]() -> DWORD {
    const unique_handle file =
        OpenFile(path, GENERIC_READ, kShareAll, OPEN_EXISTING);
    if (!file) return GetLastError();
    // A range another program has locked refuses the read: held as well.
    return ReadUpTo(file.get(), buffer, size, &start.size);
  };
  start.error = waitOutHold ? WaitOutHolders(read) : read();
  if (start.error == ERROR_SUCCESS) {
    start.status = FileStart::Status::Read;
    return start;
  }
  start.size = 0;
  start.status =
      start.error == ERROR_FILE_NOT_FOUND || start.error == ERROR_PATH_NOT_FOUND
          ? FileStart::Status::Missing
          : FileStart::Status::Unreadable;
  return start;
}

}  // namespace win
