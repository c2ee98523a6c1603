/*
 * Gives a test a scratch folder on disk and moves whole files in and out of it as byte strings.
 * The folder's destructor walks the same listing that tests compare against. A failed read comes
 * back as a marker string, a failed write as a gtest failure.
 */
#include "tests/win/test_files.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>

#include "display/window_font.h"

namespace win_test {

TempFolder::TempFolder() {
  // Shared by every folder of the process: with the process id it makes the name, so process 1234
  // tries horix-test-1234-1, then horix-test-1234-2.
  static std::atomic<int> counter{0};
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  for (;;) {
    path_ = std::wstring(temp) + L"horix-test-" +
            std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++counter) + L"\\";
    if (CreateDirectoryW(path_.c_str(), nullptr)) break;
    // A name already taken leads to the next number; another error would come back for every
    // number, so it ends the loop.
    if (GetLastError() != ERROR_ALREADY_EXISTS) {
      ADD_FAILURE() << "cannot create a temporary folder";
      break;
    }
  }
}

TempFolder::~TempFolder() {
  for (const std::wstring& name : Names()) {
    const std::wstring path = path_ + name;
    // DeleteFileW refuses a read-only file, so the attribute goes first.
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    // DeleteFileW fails on a folder, which RemoveDirectoryW then removes if it is empty.
    if (!DeleteFileW(path.c_str())) RemoveDirectoryW(path.c_str());
  }
  RemoveDirectoryW(path_.c_str());
}

std::vector<std::wstring> TempFolder::Names() const {
  std::vector<std::wstring> names;
  WIN32_FIND_DATAW found;
  const HANDLE find = FindFirstFileW((path_ + L"*").c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return names;
  do {
    const std::wstring name = found.cFileName;
    if (name != L"." && name != L"..") names.push_back(name);
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return names;
}

std::string ReadBytes(const std::wstring& path) {
  const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                  OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return GetLastError() == ERROR_FILE_NOT_FOUND ? "<missing>"
                                                  : "<unreadable>";
  }
  std::string bytes;
  char buffer[4096];
  DWORD got = 0;
  // At the end of the file ReadFile succeeds with 0 bytes, which ends the loop: 5000 bytes arrive
  // as 4096, 904, 0.
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) {
    bytes.append(buffer, got);
  }
  CloseHandle(file);
  return bytes;
}

void WriteBytes(const std::wstring& path, const std::string& bytes) {
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // CREATE_ALWAYS is refused on a read-only or hidden file.
  SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD written = 0;
  WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written,
            nullptr);
  CloseHandle(file);
  ASSERT_EQ(written, bytes.size());
  // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a new file would become
  // read-only.
  if (attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_READONLY);
  }
}

std::string RecordBytes(const SettingsRecord& record) {
  const auto bytes = EncodeSettingsRecord(record);
  return std::string(bytes.begin(), bytes.end());
}

SettingsRecord RecordOf(const RECT& r, COLORREF colour, const LOGFONTW& font) {
  SettingsRecord record;
  record.left = r.left;
  record.top = r.top;
  record.right = r.right;
  record.bottom = r.bottom;
  record.colour = colour;
  record.font = ToFontRecord(font);
  return record;
}

}  // namespace win_test
