// T.dat on disk. Reading takes the first line and scans it. Writing is all
// or nothing wherever the folder allows it: the text goes into the
// temporary file T.dat.tmp beside T.dat, which then takes T.dat's place in
// one rename, so a failure anywhere leaves T.dat's previous bytes whole (or
// no T.dat, when there was none). Which step follows which call's answer is
// decided in target_write_decision.h; the calls are made here.
//
// - Other programs open T.dat too (a sync client, a virus scanner, the
//   indexer), most of them only to read it. Reading shares everything, and
//   writing never opens T.dat's data: a program that lets others delete the
//   file (as those do) goes on reading the old bytes while the new file
//   takes the name, where the system can replace an open file (Windows 10
//   version 1607 on, with POSIX semantics; Windows before that, and Wine,
//   refuse it while the file is open). A write refused by such a hold is
//   tried again for a second (win/shared_file.h), then reported.
// - A read-only T.dat is refused as access denied, as a plain write of it
//   would be: its replacement would undo the user's protection.
// - The temporary file has one fixed name and is held without sharing
//   from its creation to its rename: two writes of the program (four
//   windows, or a second instance) never mix their bytes, and a file left
//   behind by a process that died in the middle of a write is simply
//   overwritten by the next one. Such a file may already carry T.dat's
//   attributes (hidden, system, read-only), which refuse a plain overwrite:
//   they are cleared first, unless another write holds the file.
// - What belongs to T.dat itself is given to the temporary file before the
//   rename: its attributes (hidden, for one) and its access control list.
//   ReplaceFileW would do that on Windows, but Wine's moves T.dat aside and
//   the new file in by two renames, keeps no attributes and leaves a file
//   behind when T.dat is open elsewhere. Other names of T.dat (hard links)
//   go on naming the old bytes either way.
// - A folder where no new file can be made (or renamed) may still hold a
//   writable T.dat. Then the text is written into T.dat itself, opened
//   without sharing and emptied first, as a plain write would do, rather
//   than refusing a write that can be done. Only that case gives up the
//   all-or-nothing write, and only because nothing else is possible.
#include "time/target_file.h"

#include <windows.h>

#include <aclapi.h>

#include <cstring>
#include <string>

#include "time/now.h"
#include "time/target_text.h"
#include "time/target_write_decision.h"
#include "win/file_error.h"
#include "win/shared_file.h"
#include "win/unique_handle.h"

namespace {

using target_write::Action;
using target_write::CallResult;
using target_write::Decision;
using target_write::Report;
using target_write::Step;

CallResult ResultOf(DWORD error) {
  switch (error) {
    case ERROR_SUCCESS:
      return CallResult::Ok;
    case ERROR_FILE_NOT_FOUND:
      return CallResult::NotFound;
    case ERROR_ACCESS_DENIED:
      return CallResult::AccessDenied;
    default:
      return win::IsHeld(error) ? CallResult::InUse : CallResult::OtherError;
  }
}

// The error of the last call, never 0 (a call that failed without saying
// why counts as a general failure).
DWORD LastError() {
  const DWORD error = GetLastError();
  return error != ERROR_SUCCESS ? error : ERROR_GEN_FAILURE;
}

// Writes all of `text` at the file's current position: 0, or the Win32
// error of the write (a short write counts as a full disk).
DWORD WriteAll(HANDLE file, const std::string& text) {
  DWORD written = 0;
  if (!WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written,
                 nullptr)) {
    return LastError();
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

// The documented class and flags of a rename with POSIX semantics (Windows
// 10 version 1607 on): the name is replaced even while other programs have
// the old file open, as long as they let others delete it.
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
constexpr DWORD kRenameReplaceIfExists =
    0x1;  // FILE_RENAME_FLAG_REPLACE_IF_EXISTS
constexpr DWORD kRenamePosixSemantics =
    0x2;  // FILE_RENAME_FLAG_POSIX_SEMANTICS

// Gives the open file `file` the name `path`, replacing a file of that
// name: 0 or the Win32 error. The file stays held without sharing
// throughout, so no other writer can take it over between writing and
// naming. A system without the POSIX rename (Windows before 10 version
// 1607, Wine) refuses the class, and the plain rename follows.
DWORD RenameOpenFile(HANDLE file, const std::wstring& path) {
  const size_t nameBytes = path.size() * sizeof(wchar_t);
  std::string buffer(sizeof(FILE_RENAME_INFO) + nameBytes, '\0');
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(nameBytes);
  path.copy(info->FileName, path.size());
  // The flags share the place of ReplaceIfExists (a union in newer headers).
  const DWORD flags = kRenameReplaceIfExists | kRenamePosixSemantics;
  std::memcpy(buffer.data(), &flags, sizeof flags);
  if (SetFileInformationByHandle(file, kFileRenameInfoEx, info,
                                 static_cast<DWORD>(buffer.size()))) {
    return ERROR_SUCCESS;
  }
  const DWORD error = GetLastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED &&
      error != ERROR_INVALID_FUNCTION) {
    return error;
  }
  std::memset(buffer.data(), 0, sizeof flags);
  info->ReplaceIfExists = TRUE;
  return SetFileInformationByHandle(file, FileRenameInfo, info,
                                    static_cast<DWORD>(buffer.size()))
             ? ERROR_SUCCESS
             : LastError();
}

// Gives `to` the attributes and the access control list of `from`: 0 or
// the Win32 error. The attributes must come over; the list is taken where
// the system lets it be read and set, as a plain write of the file would
// leave it.
DWORD CopyFileIdentity(HANDLE from, HANDLE to) {
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &basic,
                                    sizeof basic)) {
    return LastError();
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
    return LastError();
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
  return ERROR_SUCCESS;
}

constexpr DWORD kTemporaryAccess = GENERIC_WRITE | DELETE | WRITE_DAC;

// Clears the attributes of a temporary file left behind with T.dat's
// hidden, system or read-only attribute: 0 once cleared, else the reason.
// The file is held for deletion without sharing meanwhile, so a temporary
// file that another write holds is never touched (a sharing violation),
// and none can take its place. Its attributes are then set by its name: an
// opening for attributes alone is not subject to sharing, and it needs no
// write access to the file, which Wine refuses for a read-only one (Windows
// grants it). Not found when there is no such file (a folder of that name
// included); access denied when it has none of those attributes or they
// cannot be changed.
DWORD ClearLeftoverAttributes(const std::wstring& tempPath) {
  // A folder of that name is no leftover: no file can be made there.
  const DWORD named = GetFileAttributesW(tempPath.c_str());
  if (named != INVALID_FILE_ATTRIBUTES &&
      (named & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return ERROR_FILE_NOT_FOUND;
  }
  const win::unique_handle leftover =
      win::OpenFile(tempPath, FILE_READ_ATTRIBUTES | DELETE, 0, OPEN_EXISTING);
  if (!leftover) return LastError();
  FILE_BASIC_INFO basic = {};
  if (!GetFileInformationByHandleEx(leftover.get(), FileBasicInfo, &basic,
                                    sizeof basic)) {
    return LastError();
  }
  constexpr DWORD kRefusing =
      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_READONLY;
  if ((basic.FileAttributes & kRefusing) == 0) return ERROR_ACCESS_DENIED;
  if (!SetFileAttributesW(tempPath.c_str(), FILE_ATTRIBUTE_NORMAL)) {
    return LastError();
  }
  return ERROR_SUCCESS;
}

// Whether anything has this name.
bool NameTaken(const std::wstring& path) {
  return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// One attempt at writing `text` to T.dat at `path`: each step's call, the
// facts it found, and the decision that ends the attempt.
class TargetWriteAttempt {
 public:
  TargetWriteAttempt(const std::wstring& path, const std::string& text)
      : path_(path), tempPath_(path + L".tmp"), text_(text) {}

  // Runs the steps until a decision other than Next; `error` is the error
  // of the call that decided it.
  Decision Run(DWORD* error) {
    Step step = Step::LookAtTarget;
    for (;;) {
      *error = Call(step);
      Decision decision = target_write::Decide(step, ResultOf(*error), facts_);
      if (decision.action != Action::Next) {
        Finish(decision, error);
        return decision;
      }
      step = decision.next;
    }
  }

 private:
  DWORD Call(Step step) {
    switch (step) {
      case Step::LookAtTarget:
        return LookAtTarget();
      case Step::CreateTemporary:
        return CreateTemporary();
      case Step::ClearLeftover: {
        const DWORD error = ClearLeftoverAttributes(tempPath_);
        if (error == ERROR_FILE_NOT_FOUND) ++facts_.leftoverMissing;
        if (error == ERROR_SUCCESS) ++facts_.leftoverCleared;
        return error;
      }
      case Step::WriteTemporary: {
        const DWORD error = WriteAll(temp_.get(), text_);
        if (error != ERROR_SUCCESS) return error;
        return FlushFileBuffers(temp_.get()) ? ERROR_SUCCESS : LastError();
      }
      case Step::CopyIdentity:
        return CopyFileIdentity(target_.get(), temp_.get());
      case Step::Rename:
        return Rename();
      case Step::ProbeDeletion: {
        const win::unique_handle probe =
            win::OpenFile(path_, DELETE, win::kShareAll, OPEN_EXISTING);
        return probe ? ERROR_SUCCESS : LastError();
      }
      case Step::OpenInPlace:
        inPlace_ =
            win::OpenFile(path_, GENERIC_WRITE, 0,
                          facts_.targetExists ? OPEN_EXISTING : OPEN_ALWAYS);
        return inPlace_ ? ERROR_SUCCESS : LastError();
      case Step::WriteInPlace:
        return WriteInPlace();
    }
    return ERROR_GEN_FAILURE;
  }

  DWORD LookAtTarget() {
    target_ = win::OpenFile(path_, FILE_READ_ATTRIBUTES | READ_CONTROL,
                            win::kShareAll, OPEN_EXISTING);
    if (!target_) return LastError();
    facts_.targetExists = true;
    FILE_BASIC_INFO basic = {};
    if (!GetFileInformationByHandleEx(target_.get(), FileBasicInfo, &basic,
                                      sizeof basic)) {
      return LastError();
    }
    facts_.targetReadOnly =
        (basic.FileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    return ERROR_SUCCESS;
  }

  // Creates the temporary file, or empties the one a killed write left, and
  // holds it without sharing.
  DWORD CreateTemporary() {
    temp_ = win::OpenFile(tempPath_, kTemporaryAccess, 0, CREATE_ALWAYS);
    if (!temp_) return LastError();
    facts_.temporaryMade = GetLastError() != ERROR_ALREADY_EXISTS;
    return ERROR_SUCCESS;
  }

  DWORD Rename() {
    // Windows cannot replace a file that is open, even for its attributes.
    target_.reset();
    const DWORD error = RenameOpenFile(temp_.get(), path_);
    if (error == ERROR_SUCCESS) {
      renamed_ = true;
      return ERROR_SUCCESS;
    }
    // Undone: the temporary file goes, unless the folder keeps even that.
    DeleteOnClose(temp_.get());
    temp_.reset();
    facts_.temporaryKept = NameTaken(tempPath_);
    return error;
  }

  // T.dat emptied, then the text written. A failure once the file is open
  // counts as a full disk.
  DWORD WriteInPlace() {
    DWORD error = ERROR_SUCCESS;
    if (SetFilePointer(inPlace_.get(), 0, nullptr, FILE_BEGIN) ==
            INVALID_SET_FILE_POINTER ||
        !SetEndOfFile(inPlace_.get())) {
      error = LastError();
    }
    if (error == ERROR_SUCCESS) error = WriteAll(inPlace_.get(), text_);
    if (!inPlace_.reset() && error == ERROR_SUCCESS) error = LastError();
    return error;
  }

  // What is left of the attempt: a temporary file that did not take T.dat's
  // name goes; the one that did is closed, and a failure to close it then
  // counts as a full disk.
  void Finish(Decision& decision, DWORD* error) {
    if (temp_ && !renamed_) DeleteOnClose(temp_.get());
    if (temp_ && !temp_.reset() && renamed_) {
      *error = LastError();
      decision = {Action::Fail, Step::LookAtTarget, Report::DiskFull};
    }
    target_.reset();
    inPlace_.reset();
  }

  const std::wstring& path_;
  const std::wstring tempPath_;
  const std::string& text_;
  target_write::Facts facts_;
  win::unique_handle target_;   // T.dat, for its attributes and access list
  win::unique_handle temp_;     // T.dat.tmp, held without sharing
  win::unique_handle inPlace_;  // T.dat, for writing in place
  bool renamed_ = false;
};

void WriteText(const std::wstring& path, const std::string& text) {
  Decision decision;
  DWORD error = ERROR_SUCCESS;
  // A hold ends the attempt; a new one starts after a wait, until the
  // bound has passed.
  win::WaitOutHolders([&] {
    decision = TargetWriteAttempt(path, text).Run(&error);
    return decision.action == Action::TryAgain ? ERROR_SHARING_VIOLATION
                                               : ERROR_SUCCESS;
  });
  if (decision.action == Action::Done) return;
  switch (decision.report) {
    case Report::CallsOwn:
      throw win::FileError::FromOsError(error, path);
    case Report::AccessDenied:
      throw win::FileError(win::FileErrorKind::AccessDenied, path, error);
    case Report::SharingViolation:
      throw win::FileError(win::FileErrorKind::SharingViolation, path, error);
    case Report::DiskFull:
      throw win::FileError(win::FileErrorKind::DiskFull, path, error);
  }
}

// Reads the file's first line into `target` when the file can be read.
win::FileStart::Status ReadTarget(const std::wstring& path, TargetTime* target,
                                  bool waitOutHold) {
  char bytes[kFirstLineBytes];
  const win::FileStart start =
      win::ReadFileStart(path, bytes, sizeof bytes, waitOutHold);
  if (start.status == win::FileStart::Status::Read) {
    *target = TargetFromText(FirstLineOf(std::string(bytes, start.size)));
  }
  return start.status;
}

}  // namespace

TargetRead ReadTargetFile(const std::wstring& path) {
  TargetRead read;
  switch (ReadTarget(path, &read.target, /*waitOutHold=*/true)) {
    case win::FileStart::Status::Read:
      // Whatever the text, the file is left as it is.
      return read;
    case win::FileStart::Status::Unreadable:
      // Held by another program past the bound, or refused: the saved
      // target is there, only not to be had now. The default stands in for
      // it in memory, and the file keeps its bytes.
      read.target = AddDays(Now(), kDefaultTargetOffsetDays);
      read.unread = true;
      return read;
    case win::FileStart::Status::Missing:
      break;
  }
  read.target = AddDays(Now(), kDefaultTargetOffsetDays);
  try {
    WriteTargetFile(path, read.target);
  } catch (const win::FileError& error) {
    read.error = error;
  }
  return read;
}

bool ReadTargetAgain(SharedTarget& target, const std::wstring& path) {
  if (!target.StandsIn()) return false;
  TargetTime saved;
  switch (ReadTarget(path, &saved, /*waitOutHold=*/false)) {
    case win::FileStart::Status::Read:
      target.ReplaceStandIn(saved);
      return false;
    case win::FileStart::Status::Missing:
      // Gone meanwhile: nothing saved is left to wait for.
      target.EndStandIn();
      return false;
    case win::FileStart::Status::Unreadable:
      break;
  }
  return target.StandsIn();
}

void WriteTargetFile(const std::wstring& path, const TargetTime& target) {
  WriteText(path, TargetText(target));
}
