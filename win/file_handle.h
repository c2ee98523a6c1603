// An owned Win32 file handle: closed when it goes, moved and never copied.
#pragma once

#include <windows.h>

namespace time_model {

class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(HANDLE h) : h_(h) {}
  FileHandle(FileHandle&& other) noexcept : h_(other.release()) {}
  FileHandle& operator=(FileHandle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  FileHandle(const FileHandle&) = delete;
  FileHandle& operator=(const FileHandle&) = delete;
  ~FileHandle() { reset(); }

  HANDLE get() const { return h_; }
  explicit operator bool() const { return h_ != INVALID_HANDLE_VALUE; }

  HANDLE release() {
    const HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

  // Closes the handle held, if any; true unless closing it failed.
  bool reset(HANDLE h = INVALID_HANDLE_VALUE) {
    bool closed = true;
    if (h_ != INVALID_HANDLE_VALUE) closed = CloseHandle(h_) != FALSE;
    h_ = h;
    return closed;
  }

 private:
  HANDLE h_ = INVALID_HANDLE_VALUE;
};

}  // namespace time_model
