// T.dat on disk. Reading takes the first line and scans it. Writing is all
// or nothing wherever the folder allows it: the text goes into the
// temporary file T.dat.tmp beside T.dat, which then takes T.dat's place in
// one rename, so a failure anywhere leaves T.dat's previous bytes whole (or
// no T.dat, when there was none).
//
// - T.dat, when there is one, is first opened for writing without sharing
//   and held while the temporary file is written. A read-only T.dat
//   therefore still fails as access denied, and a write that overlaps
//   another opening of T.dat (another write, the start-up read) fails with
//   a sharing violation before anything is written.
// - The temporary file has one fixed name and is held without sharing
//   from its creation to its rename: a write that overlaps another one
//   fails with a sharing violation on it even while T.dat does not exist
//   yet, no other write can touch its bytes, and a file left behind by a
//   process that died in the middle of a write is simply overwritten by
//   the next one. Such a file may already carry T.dat's attributes
//   (hidden, system, read-only), which refuse a plain overwrite: they are
//   cleared first, unless another write holds the file, which is an
//   overlap like any other.
// - What belongs to T.dat itself is given to the temporary file before the
//   rename: its attributes (hidden, for one) and its access control list.
//   ReplaceFileW would do that on Windows, but Wine's moves T.dat aside and
//   the new file in by two renames, keeps no attributes and leaves a file
//   behind when T.dat is open elsewhere. Other names of T.dat (hard links)
//   go on naming the old bytes either way.
// - T.dat's handle is closed just before the rename, since Windows cannot
//   replace a file that is open; an opening that slips in between makes
//   the rename fail, and that is reported as the sharing violation it is.
// - A folder where no new file can be made (or renamed) may still hold a
//   writable T.dat. Then the text is written into T.dat itself, opened
//   without sharing and emptied first, as a plain write would do, rather
//   than refusing a write that can be done. Only that case gives up the
//   all-or-nothing write, and only because nothing else is possible.
#include "time/target_file.h"

#include <windows.h>

#include <aclapi.h>

#include <string>

#include "time/now.h"
#include "time/target_text.h"
#include "win/file_error.h"
#include "win/unique_handle.h"
#include "win/unshared_file.h"

namespace {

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
  win::unique_handle file =
      OpenWithoutSharing(path, GENERIC_READ, OPEN_EXISTING);
  if (!file) return false;
  char buffer[kFirstLineBytes];
  bytes->assign(buffer,
                win::ReadLeadingBytes(file.get(), buffer, sizeof buffer));
  return true;
}

// Writes all of `text` at the file's current position: 0, or the Win32
// error of the write (a short write counts as a full disk).
DWORD WriteAll(HANDLE file, const std::string& text) {
  DWORD written = 0;
  if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
                 nullptr)) {
    return GetLastError();
  }
  return written == text.size() ? ERROR_SUCCESS : ERROR_DISK_FULL;
}

// Marks an open file for deletion; it goes when its handle is closed.
void DeleteOnClose(HANDLE file) {
  FILE_DISPOSITION_INFO disposition = {};
  disposition.DeleteFile = TRUE;
  SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                             sizeof disposition);
}

// Gives the open file `file` the name `path`, replacing a file of that
// name. The file stays held without sharing throughout, so no other writer
// can take it over between writing and naming.
bool RenameOpenFile(HANDLE file, const std::wstring& path) {
  const size_t nameBytes = path.size() * sizeof(wchar_t);
  std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->ReplaceIfExists = TRUE;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  path.copy(info->FileName, path.size());
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size())) != FALSE;
}

// Gives `to` the attributes and the access control list of `from`. The
// attributes must come over; the list is taken where the system lets it
// be read and set, as a plain write of the file would leave it.
bool CopyFileIdentity(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return false;
  }
  constexpr DWORD kKept = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM |
                          FILE_ATTRIBUTE_ARCHIVE |
                          FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
  FILE_BASIC_INFO attributes = {};  // zero times: left as they are
  attributes.FileAttributes = (basic.FileAttributes & kKept) != 0
                                  ? basic.FileAttributes & kKept
                                  : FILE_ATTRIBUTE_NORMAL;
  if (!SetFileInformationByHandle(to, FileBasicInfo, &attributes,
                                  sizeof attributes)) {
    return false;
  }
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                      nullptr, &dacl, nullptr, &descriptor) == ERROR_SUCCESS) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    GetSecurityDescriptorControl(descriptor, &control, &revision);
    const SECURITY_INFORMATION which =
        DACL_SECURITY_INFORMATION |
        ((control & SE_DACL_PROTECTED) != 0
             ? PROTECTED_DACL_SECURITY_INFORMATION
             : UNPROTECTED_DACL_SECURITY_INFORMATION);
    SetSecurityInfo(to, SE_FILE_OBJECT, which, nullptr, nullptr, dacl, nullptr);
    LocalFree(descriptor);
  }
  return true;
}

constexpr DWORD kTemporaryAccess = GENERIC_WRITE | DELETE | WRITE_DAC;

bool InUse(DWORD error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION;
}

// Clears the attributes of a temporary file left behind with T.dat's
// hidden, system or read-only attribute. The file is held for deletion
// without sharing meanwhile, so a temporary file that another write holds
// is never touched, and none can take its place. Its attributes are then
// set by its name: an opening for attributes alone is not subject to
// sharing, and it needs no write access to the file, which Wine refuses
// for a read-only one (Windows grants it). 0 once cleared, else the reason:
// a sharing violation while another write holds the file, access denied
// when it has none of those attributes or they cannot be changed.
DWORD ClearLeftoverAttributes(const std::wstring& tempPath) {
  const win::unique_handle leftover = OpenWithoutSharing(
      tempPath, FILE_READ_ATTRIBUTES | DELETE, OPEN_EXISTING);
  if (!leftover) return GetLastError();
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(leftover.get(), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return GetLastError();
  }
  constexpr DWORD kRefusing =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  if ((basic.FileAttributes & kRefusing) == 0) return ERROR_ACCESS_DENIED;
  if (!SetFileAttributesW(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    return GetLastError();
  }
  return ERROR_SUCCESS;
}

// Whether a file, not a folder, has this name.
bool FileExists(const std::wstring& path) {
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW(path.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  return (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Creates the temporary file, or empties the one a killed write left, and
// holds it without sharing; `made` tells which (a new file shows that the
// folder takes new files). Holds nothing on failure, with the reason in
// GetLastError(): a sharing violation when another write has the file (it
// holds it, or has just failed and left it pending deletion, which refuses
// every opening as access denied; also one whose attributes refuse the
// overwrite), access denied when no such file can be made.
win::unique_handle CreateTemporary(const std::wstring& tempPath, bool* made) {
  win::unique_handle temp =
      OpenWithoutSharing(tempPath, kTemporaryAccess, CREATE_ALWAYS);
  *made = temp && GetLastError() != ERROR_ALREADY_EXISTS;
  if (temp || GetLastError() != ERROR_ACCESS_DENIED) return temp;
  const DWORD cleared = ClearLeftoverAttributes(tempPath);
  if (cleared != ERROR_SUCCESS) {
    const bool otherWrite = InUse(cleared) || FileExists(tempPath);
    SetLastError(otherWrite ? ERROR_SHARING_VIOLATION : ERROR_ACCESS_DENIED);
    return temp;
  }
  return OpenWithoutSharing(tempPath, kTemporaryAccess, CREATE_ALWAYS);
}

// T.dat written in place through `file`, open for writing: emptied, then
// the text. A failure once the file is open counts as a full disk.
void WriteInPlace(win::unique_handle file, const std::wstring& path,
                  const std::string& text) {
  DWORD error = ERROR_SUCCESS;
  if (SetFilePointer(file.get(), 0, nullptr, FILE_BEGIN) ==
          INVALID_SET_FILE_POINTER ||
      !SetEndOfFile(file.get())) {
    error = GetLastError();
  }
  if (error == ERROR_SUCCESS) error = WriteAll(file.get(), text);
  if (!file.reset() && error == ERROR_SUCCESS) error = GetLastError();
  if (error != ERROR_SUCCESS) FailDiskFull(error, path);
}

void WriteText(const std::wstring& path, const std::string& text) {
  // Hold T.dat, when there is one, for writing and without sharing.
  win::unique_handle held = OpenWithoutSharing(
      path, GENERIC_WRITE | FILE_READ_ATTRIBUTES | READ_CONTROL, OPEN_EXISTING);
  if (!held) {
    const DWORD error = GetLastError();
    if (error != ERROR_FILE_NOT_FOUND) Fail(error, path);
  }

  const std::wstring tempPath = path + L".tmp";
  bool made = false;
  win::unique_handle temp = CreateTemporary(tempPath, &made);
  if (!temp) {
    const DWORD error = GetLastError();
    // Another write is under way: reported as an overlap on T.dat itself
    // would be, and T.dat is left alone.
    if (InUse(error)) Fail(error, path);
    // No new file can be made beside T.dat (a read-only folder, for one):
    // write T.dat itself, creating it if need be, as long as that can be
    // done. Another write may have made T.dat meanwhile: in use, that is a
    // sharing violation; else it is written over whole.
    if (!held) {
      held = OpenWithoutSharing(path, GENERIC_WRITE, OPEN_ALWAYS);
      if (!held) Fail(GetLastError(), path);
    }
    WriteInPlace(std::move(held), path, text);
    return;
  }

  DWORD error = WriteAll(temp.get(), text);
  if (error == ERROR_SUCCESS && !FlushFileBuffers(temp.get())) {
    error = GetLastError();
  }
  if (error != ERROR_SUCCESS) {
    DeleteOnClose(temp.get());
    FailDiskFull(error, path);
  }
  if (held && !CopyFileIdentity(held.get(), temp.get())) {
    error = GetLastError();
    DeleteOnClose(temp.get());
    Fail(error, path);
  }

  const bool wasHeld = static_cast<bool>(held);
  held.reset();
  if (!RenameOpenFile(temp.get(), path)) {
    error = GetLastError();
    DeleteOnClose(temp.get());
    temp.reset();
    if (error != ERROR_ACCESS_DENIED) Fail(error, path);
    // Refused: someone else has T.dat open (since it was let go, or all
    // along without taking its data, as a look at its attributes does),
    // or the folder lets files be written but not renamed (a read-only
    // folder that still held a temporary file). A folder that took the new
    // temporary file takes the rename too, so then it is the overlap.
    if (made) Fail(ERROR_SHARING_VIOLATION, path);
    // Otherwise opening T.dat again tells which: in use is a sharing
    // violation; else it is written in place as above.
    held = OpenWithoutSharing(path, GENERIC_WRITE,
                              wasHeld ? OPEN_EXISTING : OPEN_ALWAYS);
    if (!held) Fail(GetLastError(), path);
    WriteInPlace(std::move(held), path, text);
    return;
  }
  if (!temp.reset()) FailDiskFull(GetLastError(), path);
}

}  // namespace

TargetRead ReadTargetFile(const std::wstring& path) {
  TargetRead read;
  std::string bytes;
  if (ReadLeadingBytes(path, &bytes)) {
    // Whatever the text, the file is left as it is.
    read.target = TargetFromText(FirstLineOf(bytes));
    return read;
  }
  read.target = AddDays(Now(), kDefaultTargetOffsetDays);
  try {
    WriteTargetFile(path, read.target);
  } catch (const win::FileError& error) {
    read.error = error;
  }
  return read;
}

void WriteTargetFile(const std::wstring& path, const TargetTime& target) {
  WriteText(path, TargetText(target));
}
