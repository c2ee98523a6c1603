// Another program's opening of a file, as sync clients, virus scanners and
// locking programs hold the files next to the program: with the access and
// sharing they ask for, let go of when the test says, a moment after a
// start, or once the code under test has changed something in the folder
// (its temporary file made, or removed again after a refused attempt).
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace win_test {

class HeldFile {
 public:
  // Opens `path` with `access` and `share`; check held().
  explicit HeldFile(const std::wstring& path, DWORD access = GENERIC_READ,
                    DWORD share = 0, DWORD disposition = OPEN_EXISTING);
  // Lets go, after any letting-go thread has ended.
  ~HeldFile();
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  bool held() const { return file_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return file_; }
  // What the holder reads through its own handle, from the start.
  std::string Read() const;

  void LetGo();
  // Lets go on a thread of its own, `ms` after this call.
  void LetGoAfter(DWORD ms);
  // Lets go on a thread of its own once the file `name` of `folder` has
  // seen `action` (FILE_ACTION_ADDED, FILE_ACTION_REMOVED, ...), or after
  // 10 s without it.
  void LetGoOnceChanged(const std::wstring& folder, const std::wstring& name,
                        DWORD action);
  // Waits for a letting-go thread; whether it let go on what it waited
  // for (false: it gave up after its 10 s).
  bool Join();

 private:
  static DWORD WINAPI Run(void* self);
  // Asks for the folder's next changes; false when it cannot.
  bool WatchFolder();
  void WaitForChange();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  HANDLE thread_ = nullptr;
  DWORD delay_ = 0;
  HANDLE folder_ = INVALID_HANDLE_VALUE;  // watched, overlapped
  OVERLAPPED watch_{};
  std::vector<DWORD> changes_;  // DWORD-aligned, as the records are
  std::wstring name_;
  DWORD action_ = 0;
  bool sawIt_ = true;
};

}  // namespace win_test
