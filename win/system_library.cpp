#include "win/system_library.h"

#include <string>

namespace win {

namespace {

// The system folder, without a trailing backslash; empty when unknown.
std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring path(folder, length);
  if (path.back() == L'\\') path.pop_back();
  return path;
}

}  // namespace

SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(
          GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

bool RestrictDllSearch() {
  if (const auto setDefault = FindSetDefaultDllDirectories()) {
    return setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
  }
  return KeepCurrentFolderOutOfDllSearch();
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (FindSetDefaultDllDirectories()) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  return LoadLibraryFromSystemFolder(name);
}

bool KeepCurrentFolderOutOfDllSearch() {
  // A DLL folder takes the current folder's place in the search. The empty
  // one would do that on Windows, but Wine's loader ignores it; the system
  // folder, searched anyway, does it on both.
  const std::wstring system = SystemFolder();
  return !system.empty() && SetDllDirectoryW(system.c_str()) != FALSE;
}

HMODULE LoadLibraryFromSystemFolder(const wchar_t* name) {
  const std::wstring system = SystemFolder();
  if (system.empty()) return nullptr;
  const std::wstring path = system + L'\\' + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace win
