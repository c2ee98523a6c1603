// The requirements of the machine that the Windows tests declare, and what
// they look at.
#include "tests/win/requirements.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/win/test_files.h"

namespace win_test {

size_t FileSizeLimit(const TempFolder& folder, size_t probe) {
  const std::wstring path = folder / L"size-limit-probe";
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 0;
  const std::string bytes(probe, 'x');
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
  CloseHandle(file);
  DeleteFileW(path.c_str());
  return written < probe ? written : 0;
}

std::wstring UnwritableFolder() {
  const std::wstring folder = L"Z:\\sys\\";
  const std::wstring probe = folder + L"horix-probe.dat";
  const HANDLE opened = CreateFileW(probe.c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, 0, nullptr);
  if (opened != INVALID_HANDLE_VALUE) {
    CloseHandle(opened);
    return L"";
  }
  if (GetLastError() != ERROR_FILE_NOT_FOUND) return L"";
  const HANDLE created = CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr,
                                     CREATE_NEW, 0, nullptr);
  if (created != INVALID_HANDLE_VALUE) {
    CloseHandle(created);
    DeleteFileW(probe.c_str());
    return L"";
  }
  return folder;
}

bool SystemReplacesOpenFiles() {
  const TempFolder folder;
  const std::wstring held = folder / L"held";
  const std::wstring fresh = folder / L"fresh";
  WriteBytes(held, "old");
  const HANDLE reader =
      CreateFileW(held.c_str(), GENERIC_READ,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  const HANDLE file = CreateFileW(fresh.c_str(), GENERIC_WRITE | DELETE, 0,
                                  nullptr, CREATE_NEW, 0, nullptr);
  bool replaced = false;
  if (reader != INVALID_HANDLE_VALUE && file != INVALID_HANDLE_VALUE) {
    std::string buffer(sizeof(FILE_RENAME_INFO) + held.size() * 2, '\0');
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    const DWORD flags = 0x1 | 0x2;  // replace if it exists, POSIX semantics
    memcpy(buffer.data(), &flags, sizeof flags);
    info->FileNameLength = static_cast<DWORD>(held.size() * 2);
    held.copy(info->FileName, held.size());
    replaced = SetFileInformationByHandle(
                   file, static_cast<FILE_INFO_BY_HANDLE_CLASS>(22), info,
                   static_cast<DWORD>(buffer.size())) != FALSE;
  }
  if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
  if (reader != INVALID_HANDLE_VALUE) CloseHandle(reader);
  return replaced;
}

std::vector<BYTE> AccessListOf(const std::wstring& path,
                               SECURITY_DESCRIPTOR_CONTROL* control) {
  PACL dacl = nullptr;
  PSECURITY_DESCRIPTOR sd = nullptr;
  std::vector<BYTE> bytes;
  if (GetNamedSecurityInfoW(path.c_str(), SE_FILE_OBJECT,
                            DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl,
                            nullptr, &sd) == ERROR_SUCCESS) {
    DWORD revision = 0;
    GetSecurityDescriptorControl(sd, control, &revision);
    if (dacl != nullptr) {
      const BYTE* start = reinterpret_cast<const BYTE*>(dacl);
      bytes.assign(start, start + dacl->AclSize);
    }
    LocalFree(sd);
  }
  return bytes;
}

bool GiveFullAccessList(const std::wstring& path) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
  BYTE user[256];
  DWORD userSize = 0;
  const bool gotUser =
      GetTokenInformation(token, TokenUser, user, sizeof user, &userSize);
  CloseHandle(token);
  LPWSTR sid = nullptr;
  if (!gotUser || !ConvertSidToStringSidW(
                      reinterpret_cast<TOKEN_USER*>(user)->User.Sid, &sid)) {
    return false;
  }
  const std::wstring sddl =
      L"D:P(A;;FA;;;SY)(A;;FA;;;" + std::wstring(sid) + L")(A;;FA;;;WD)";
  LocalFree(sid);
  PSECURITY_DESCRIPTOR wanted = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(
          sddl.c_str(), SDDL_REVISION_1, &wanted, nullptr)) {
    return false;
  }
  BOOL present = FALSE, defaulted = FALSE;
  PACL acl = nullptr;
  GetSecurityDescriptorDacl(wanted, &present, &acl, &defaulted);
  std::wstring name = path;
  const bool set =
      SetNamedSecurityInfoW(
          name.data(), SE_FILE_OBJECT,
          DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION,
          nullptr, nullptr, acl, nullptr) == ERROR_SUCCESS;
  LocalFree(wanted);
  return set;
}

namespace {

bool FilesAreLimited() {
  const TempFolder folder;
  return FileSizeLimit(folder) > 0;
}

// A list given to a new file reads back other than the list it had.
bool ListsAreKept() {
  const TempFolder folder;
  const std::wstring path = folder / L"access-list-probe";
  WriteBytes(path, "probe");
  SECURITY_DESCRIPTOR_CONTROL fresh = 0, given = 0;
  const std::vector<BYTE> before = AccessListOf(path, &fresh);
  if (before.empty() || !GiveFullAccessList(path)) return false;
  const std::vector<BYTE> after = AccessListOf(path, &given);
  return !after.empty() &&
         (after != before || (given & SE_DACL_PROTECTED) != 0);
}

bool HasUnwritableFolder() { return !UnwritableFolder().empty(); }

bool ChoosersCannotLoad() {
  const HMODULE library = LoadLibraryW(L"comdlg32.dll");
  if (library) FreeLibrary(library);
  return library == nullptr;
}

}  // namespace

const Requirement kFileSizeLimit{
    "file_size_limit",
    "files of this program limited in size (horix_test's FILE_SIZE_LIMIT, "
    "run through scripts/wine.sh)",
    &FilesAreLimited};
const Requirement kAccessLists{
    "access_lists",
    "a temporary folder whose files keep the access control list set on "
    "them (under Wine: a file system that keeps Unix modes)",
    &ListsAreKept};
const Requirement kUnwritableFolder{
    "unwritable_folder",
    "a folder that can be read but takes no new file (Z:\\sys under Wine)",
    &HasUnwritableFolder};
const Requirement kNoChoosers{
    "no_choosers",
    "comdlg32.dll that cannot be loaded (Wine with "
    "WINEDLLOVERRIDES=comdlg32=, as horix_test's APART runs these cases)",
    &ChoosersCannotLoad};

}  // namespace win_test
