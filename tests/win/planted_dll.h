// Where the DLL search tests find the planted DLL (planted_dll.cpp): built
// by this folder's CMakeLists.txt next to the test programs, as a
// stranger's file would lie beside Horix.exe. Header only, so that a test
// program links no more than the code it checks.
#pragma once

#include <windows.h>

#include <string>

namespace win_test {

inline constexpr wchar_t kPlanted[] = L"horix_planted_test.dll";

// The folder of this test program, ending with a backslash.
inline std::wstring ExeFolder() {
  wchar_t path[MAX_PATH];
  const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
  std::wstring folder(path, length);
  return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

}  // namespace win_test
