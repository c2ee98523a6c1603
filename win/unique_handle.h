// An owned kernel handle (file, thread): closed when it goes, moved and never
// copied.
#pragma once

#include <windows.h>

namespace win {

class unique_handle {
 public:
  unique_handle() = default;
  explicit unique_handle(HANDLE h) : h_(h) {}
  unique_handle(unique_handle&& other) noexcept : h_(other.release()) {}
  unique_handle& operator=(unique_handle&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  unique_handle(const unique_handle&) = delete;
  unique_handle& operator=(const unique_handle&) = delete;
  ~unique_handle() { reset(); }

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

}  // namespace win
