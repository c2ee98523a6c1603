#include "win/file_error.h"

namespace win {

FileError FileError::FromOsError(DWORD osError, std::wstring path) {
  FileErrorKind kind = FileErrorKind::Generic;
  switch (osError) {
    case ERROR_FILE_NOT_FOUND:
      kind = FileErrorKind::FileNotFound;
      break;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_DIRECTORY:
      kind = FileErrorKind::BadPath;
      break;
    case ERROR_TOO_MANY_OPEN_FILES:
      kind = FileErrorKind::TooManyOpenFiles;
      break;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      kind = FileErrorKind::AccessDenied;
      break;
    case ERROR_INVALID_HANDLE:
      kind = FileErrorKind::InvalidFile;
      break;
    case ERROR_CANNOT_MAKE:
      kind = FileErrorKind::DirectoryFull;
      break;
    case ERROR_SHARING_VIOLATION:
      kind = FileErrorKind::SharingViolation;
      break;
    case ERROR_LOCK_VIOLATION:
      kind = FileErrorKind::LockViolation;
      break;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      kind = FileErrorKind::DiskFull;
      break;
    case ERROR_HANDLE_EOF:
      kind = FileErrorKind::EndOfFile;
      break;
    case ERROR_CRC:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
    case ERROR_GEN_FAILURE:
      kind = FileErrorKind::HardIO;
      break;
    default:
      break;
  }
  return FileError(kind, std::move(path), osError);
}

}  // namespace win
