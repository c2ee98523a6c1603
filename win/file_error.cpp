#include "win/file_error.h"

#include "win/app_message_box.h"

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

std::wstring FileError::ReportText() const {
  const wchar_t* text = L"访问 %1 时发生未知错误。";
  switch (kind_) {
    case FileErrorKind::Generic:
      break;
    case FileErrorKind::FileNotFound:
      text = L"找不到 %1。";
      break;
    case FileErrorKind::BadPath:
      text = L"%1 包含无效路径。";
      break;
    case FileErrorKind::TooManyOpenFiles:
      text = L"无法打开 %1，因为打开的文件太多。";
      break;
    case FileErrorKind::AccessDenied:
      text = L"拒绝访问 %1。";
      break;
    case FileErrorKind::InvalidFile:
      text = L"使用了与 %1 关联的无效文件句柄。";
      break;
    case FileErrorKind::DirectoryFull:
      text = L"无法创建 %1，因为目录已满。";
      break;
    case FileErrorKind::HardIO:
      text = L"访问 %1 时发生硬件 I/O 错误。";
      break;
    case FileErrorKind::SharingViolation:
      text = L"访问 %1 时发生共享冲突。";
      break;
    case FileErrorKind::LockViolation:
      text = L"试图锁定 %1 中已被锁定的区域。";
      break;
    case FileErrorKind::DiskFull:
      text = L"写入 %1 时磁盘已满。";
      break;
    case FileErrorKind::EndOfFile:
      text = L"试图越过 %1 的结尾进行访问。";
      break;
  }
  std::wstring result = text;
  const auto at = result.find(L"%1");
  if (at != std::wstring::npos) result.replace(at, 2, path_);
  return result;
}

void FileError::ReportError(HWND owner) const {
  AppMessageBox(owner, ReportText());
}

void ReportSaveFailed(HWND owner, const FileError& error, OwnReport own) {
  if (own == OwnReport::Before) error.ReportError(owner);
  AppMessageBox(owner, kSaveFailedText);
  if (own == OwnReport::After) error.ReportError(owner);
}

}  // namespace win
