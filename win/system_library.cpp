#include "win/system_library.h"

#include <atomic>
#include <string>

namespace win {

namespace {

// Set by start-up on a loader without SetDefaultDllDirectories, before any
// other thread exists: the program's own loads then go by full path too.
std::atomic<bool> g_withoutSearchFlags{false};

// The system folder, without a trailing backslash; empty when unknown.
// GetSystemDirectoryW names System32 to a 32-bit program on 64-bit Windows
// too; it is the file-system redirector that gives such a process the
// 32-bit DLLs of SysWOW64 when it opens a path in System32.
std::wstring SystemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) return std::wstring();
  std::wstring path(folder, length);
  if (path.back() == L'\\') path.pop_back();
  return path;
}

// Takes the current folder out of the search for DLLs loaded by name: a
// DLL folder takes its place. The empty one would do that on Windows, but
// Wine's loader ignores it; the system folder, searched anyway, does it on
// both. The exe's own folder stays first in that search.
bool KeepCurrentFolderOutOfDllSearch() {
  const std::wstring system = SystemFolder();
  return !system.empty() && SetDllDirectoryW(system.c_str()) != FALSE;
}

// Loads `name` by its full path in the system folder, and looks for the
// DLLs it needs there first; null when it is not there.
HMODULE LoadLibraryFromSystemFolder(const wchar_t* name) {
  const std::wstring system = SystemFolder();
  if (system.empty()) return nullptr;
  const std::wstring path = system + L'\\' + name;
  return LoadLibraryExW(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}

}  // namespace

SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories() {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (!kernel) return nullptr;
  return reinterpret_cast<SetDefaultDllDirectoriesFunction>(
      reinterpret_cast<void*>(
          GetProcAddress(kernel, "SetDefaultDllDirectories")));
}

bool RestrictDllSearch(SetDefaultDllDirectoriesFunction setDefault) {
  if (setDefault) return setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32) != FALSE;
  g_withoutSearchFlags = true;
  const bool restricted = KeepCurrentFolderOutOfDllSearch();
  // Loaded for the life of the process; one this Windows lacks is never
  // asked for by it either.
  for (const wchar_t* name : kLibrariesLoadedByName) {
    LoadLibraryFromSystemFolder(name);
  }
  return restricted;
}

HMODULE LoadSystemLibrary(const wchar_t* name) {
  if (!g_withoutSearchFlags && FindSetDefaultDllDirectories()) {
    return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  return LoadLibraryFromSystemFolder(name);
}

}  // namespace win
