// A failed file operation: what went wrong and on which file. Raised by the
// file layer, caught and reported by whoever started the operation.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace win {

enum class FileErrorKind {
  Generic,
  FileNotFound,
  BadPath,
  TooManyOpenFiles,
  AccessDenied,
  InvalidFile,
  DirectoryFull,
  HardIO,
  SharingViolation,
  LockViolation,
  DiskFull,
  EndOfFile,
};

class FileError : public std::exception {
 public:
  FileError(FileErrorKind kind, std::wstring path, DWORD osError = 0)
      : kind_(kind), path_(std::move(path)), osError_(osError) {}

  // The kind that matches a GetLastError() code.
  static FileError FromOsError(DWORD osError, std::wstring path);

  FileErrorKind kind() const { return kind_; }
  const std::wstring& path() const { return path_; }
  DWORD osError() const { return osError_; }
  const char* what() const noexcept override { return "file error"; }

 private:
  FileErrorKind kind_;
  std::wstring path_;
  DWORD osError_;
};

}  // namespace win
