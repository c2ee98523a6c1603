// Where DLLs come from once the program's start-up code has run, on a
// loader with SetDefaultDllDirectories (Windows 8 and later, Windows 7 with
// KB2533623, Wine): a DLL placed beside the exe is not loaded by name, a
// system DLL still is. The fallback for loaders without it runs in a
// process of its own (win_dll_search_fallback_test.cpp), since the search
// order is the whole process's.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <string>

#include "tests/win/planted_dll.h"
#include "win/system_library.h"

namespace {

using win_test::ExeFolder;
using win_test::kPlanted;

TEST(DllSearch, AfterStartUpADllBesideTheExeIsNotLoadedByNameButASystemDllIs) {
  const std::wstring beside = ExeFolder() + kPlanted;
  ASSERT_NE(GetFileAttributesW(beside.c_str()), INVALID_FILE_ATTRIBUTES)
      << "the planted DLL is not beside the test program";
  ASSERT_EQ(GetModuleHandleW(kPlanted), nullptr);
  const auto setDefault = win::FindSetDefaultDllDirectories();
  ASSERT_NE(setDefault, nullptr)
      << "this loader has no SetDefaultDllDirectories";

  // As start-up does it.
  ASSERT_TRUE(win::RestrictDllSearch(setDefault));

  // By name, as the program or a system DLL on its behalf would ask.
  EXPECT_EQ(LoadLibraryW(kPlanted), nullptr);
  EXPECT_EQ(LoadLibraryExW(kPlanted, nullptr, 0), nullptr);
  EXPECT_EQ(win::LoadSystemLibrary(kPlanted), nullptr);
  EXPECT_EQ(GetModuleHandleW(kPlanted), nullptr);

  // System DLLs the process has not loaded yet still load by name.
  for (const wchar_t* name : {L"version.dll", L"comdlg32.dll"}) {
    SCOPED_TRACE(std::string(name, name + wcslen(name)));
    EXPECT_EQ(GetModuleHandleW(name), nullptr);
    const HMODULE byName = LoadLibraryW(name);
    EXPECT_NE(byName, nullptr);
    const HMODULE fromSystem = win::LoadSystemLibrary(name);
    EXPECT_NE(fromSystem, nullptr);
    EXPECT_EQ(fromSystem, byName);
    if (byName) FreeLibrary(byName);
    if (fromSystem) FreeLibrary(fromSystem);
  }

  // The planted file is a working DLL: only its place keeps it out.
  const HMODULE byPath = LoadLibraryW(beside.c_str());
  ASSERT_NE(byPath, nullptr);
  using Mark = int (*)();
  const auto mark = reinterpret_cast<Mark>(
      reinterpret_cast<void*>(GetProcAddress(byPath, "HorixPlantedMark")));
  ASSERT_NE(mark, nullptr);
  EXPECT_EQ(mark(), 0x51A7);
  FreeLibrary(byPath);
}

}  // namespace
