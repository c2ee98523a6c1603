#include "tests/win/held_file.h"

#include <gtest/gtest.h>

namespace win_test {

HeldFile::HeldFile(const std::wstring& path, DWORD access, DWORD share,
                   DWORD disposition)
    : file_(CreateFileW(path.c_str(), access, share, nullptr, disposition,
                        FILE_ATTRIBUTE_NORMAL, nullptr)) {}

HeldFile::~HeldFile() {
  Join();
  LetGo();
}

std::string HeldFile::Read() const {
  char buffer[128];
  DWORD got = 0;
  SetFilePointer(file_, 0, nullptr, FILE_BEGIN);
  if (!ReadFile(file_, buffer, sizeof buffer, &got, nullptr)) {
    return "<no read>";
  }
  return std::string(buffer, got);
}

void HeldFile::LetGo() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
}

void HeldFile::LetGoAfter(DWORD ms) {
  Join();
  delay_ = ms;
  name_.clear();
  thread_ = CreateThread(nullptr, 0, &HeldFile::Run, this, 0, nullptr);
}

void HeldFile::LetGoOnceChanged(const std::wstring& folder,
                                const std::wstring& name, DWORD action) {
  Join();
  name_ = name;
  action_ = action;
  sawIt_ = false;
  // The watch is asked for before this returns, so that no change the
  // test makes next can come before it.
  folder_ =
      CreateFileW(folder.c_str(), FILE_LIST_DIRECTORY,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING,
                  FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OVERLAPPED, nullptr);
  watch_ = {};
  watch_.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  changes_.assign(16384, 0);
  if (folder_ == INVALID_HANDLE_VALUE || !WatchFolder()) {
    ADD_FAILURE() << "cannot watch the folder";
  }
  thread_ = CreateThread(nullptr, 0, &HeldFile::Run, this, 0, nullptr);
}

bool HeldFile::Join() {
  if (thread_ != nullptr) {
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  return sawIt_;
}

DWORD WINAPI HeldFile::Run(void* self) {
  auto* const held = static_cast<HeldFile*>(self);
  if (held->name_.empty()) {
    Sleep(held->delay_);
  } else {
    held->WaitForChange();
  }
  held->LetGo();
  return 0;
}

bool HeldFile::WatchFolder() {
  ResetEvent(watch_.hEvent);
  return ReadDirectoryChangesW(folder_, changes_.data(),
                               static_cast<DWORD>(changes_.size() * 4), FALSE,
                               FILE_NOTIFY_CHANGE_FILE_NAME, nullptr, &watch_,
                               nullptr) != FALSE;
}

// The folder's changes as they come, each looked at for the one awaited;
// the watch and its handle end here.
void HeldFile::WaitForChange() {
  const ULONGLONG deadline = GetTickCount64() + 10000;
  bool pending = folder_ != INVALID_HANDLE_VALUE;  // a watch is asked for
  while (pending) {
    const ULONGLONG now = GetTickCount64();
    if (now >= deadline ||
        WaitForSingleObject(watch_.hEvent,
                            static_cast<DWORD>(deadline - now)) !=
            WAIT_OBJECT_0) {
      break;
    }
    DWORD got = 0;
    pending = false;
    if (!GetOverlappedResult(folder_, &watch_, &got, FALSE)) break;
    for (auto* at = reinterpret_cast<const BYTE*>(changes_.data()); got > 0;) {
      const auto* change = reinterpret_cast<const FILE_NOTIFY_INFORMATION*>(at);
      const std::wstring name(change->FileName,
                              change->FileNameLength / sizeof(WCHAR));
      if (change->Action == action_ &&
          lstrcmpiW(name.c_str(), name_.c_str()) == 0) {
        sawIt_ = true;
      }
      if (change->NextEntryOffset == 0) break;
      at += change->NextEntryOffset;
    }
    if (sawIt_) break;
    pending = WatchFolder();
  }
  if (folder_ != INVALID_HANDLE_VALUE) {
    if (pending) {
      DWORD got = 0;
      CancelIoEx(folder_, &watch_);
      GetOverlappedResult(folder_, &watch_, &got, TRUE);
    }
    CloseHandle(folder_);
    folder_ = INVALID_HANDLE_VALUE;
  }
  CloseHandle(watch_.hEvent);
  watch_ = {};
}

}  // namespace win_test
