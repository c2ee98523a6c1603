// Where DLLs come from on a loader without SetDefaultDllDirectories
// (Windows 7 without KB2533623): the program's fallback, called directly,
// in a process of its own that never restricts the search the other way.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <string>

#include "tests/win/planted_dll.h"
#include "tests/win/win_test_support.h"
#include "win/system_library.h"

namespace {

using win_test::ExeFolder;
using win_test::kPlanted;

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::wstring FileOf(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

// A DLL in the current folder is found by name until the current folder
// is taken out of the search; system DLLs still load by name after that.
// (An empty DLL folder would take it out on Windows; Wine's loader ignores
// an empty one and goes on searching the current folder, so the program
// names the system folder instead, which works on both.)
TEST(DllSearchWithoutDefaultDirectories, TheCurrentFolderIsLeftOutOfTheSearch) {
  const win_test::TempFolder folder;
  const std::wstring name = L"horix_planted_current.dll";
  ASSERT_TRUE(CopyFileW((ExeFolder() + kPlanted).c_str(),
                        (folder / name).c_str(), TRUE));
  wchar_t previous[MAX_PATH] = {};
  GetCurrentDirectoryW(MAX_PATH, previous);
  ASSERT_TRUE(SetCurrentDirectoryW(folder.path().c_str()));

  const HMODULE before = LoadLibraryW(name.c_str());
  EXPECT_NE(before, nullptr) << "the current folder is not searched at all";
  if (before) FreeLibrary(before);
  ASSERT_EQ(GetModuleHandleW(name.c_str()), nullptr);

  EXPECT_TRUE(win::KeepCurrentFolderOutOfDllSearch());
  const HMODULE after = LoadLibraryW(name.c_str());
  EXPECT_EQ(after, nullptr);
  if (after) FreeLibrary(after);
  const HMODULE system = LoadLibraryW(L"version.dll");
  EXPECT_NE(system, nullptr);
  if (system) FreeLibrary(system);

  SetCurrentDirectoryW(previous);
}

// The chooser library comes from the system folder by its full path; a DLL
// that lies only beside the exe, where a search by name would find it,
// does not load that way.
TEST(DllSearchWithoutDefaultDirectories,
     TheProgramsOwnLibraryIsLoadedByItsFullPathInTheSystemFolder) {
  wchar_t system[MAX_PATH] = {};
  const UINT length = GetSystemDirectoryW(system, MAX_PATH);
  ASSERT_GT(length, 0u);

  const HMODULE comdlg = win::LoadLibraryFromSystemFolder(L"comdlg32.dll");
  ASSERT_NE(comdlg, nullptr);
  EXPECT_EQ(Lower(FileOf(comdlg)),
            Lower(std::wstring(system, length) + L"\\comdlg32.dll"));
  EXPECT_NE(GetProcAddress(comdlg, "ChooseFontW"), nullptr);
  EXPECT_NE(GetProcAddress(comdlg, "ChooseColorW"), nullptr);
  FreeLibrary(comdlg);

  const HMODULE byName = LoadLibraryW(kPlanted);
  EXPECT_NE(byName, nullptr) << "the planted DLL is not beside the program";
  if (byName) FreeLibrary(byName);
  EXPECT_EQ(win::LoadLibraryFromSystemFolder(kPlanted), nullptr);
}

}  // namespace
