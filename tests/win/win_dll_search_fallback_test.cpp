// Where DLLs come from on a loader without SetDefaultDllDirectories
// (Windows Vista, Windows 7 without KB2533623): start-up's fallback, run in
// a program of its own (dll_search_child) whose copy lies in a fresh folder
// beside planted DLLs, one under the name of each DLL that system DLLs load
// by name on the program's behalf and one under the chooser library's
// name, and is started from another folder that holds a planted DLL too.
// The search order is the whole process's, so each run is a process.
#include <windows.h>

#include <gtest/gtest.h>

#include <cwctype>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/win/planted_dll.h"
#include "tests/win/win_test_support.h"
#include "win/system_library.h"

namespace {

using win_test::ExeFolder;
using win_test::kPlanted;
using win_test::TempFolder;

constexpr wchar_t kInCurrentFolder[] = L"horix_planted_current.dll";
constexpr wchar_t kChooserLibrary[] = L"comdlg32.dll";

std::wstring Lower(std::wstring s) {
  for (wchar_t& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

std::string Narrow(const std::wstring& s) {
  return std::string(s.begin(), s.end());
}

std::wstring FolderOf(const std::wstring& path) {
  return Lower(path.substr(0, path.find_last_of(L'\\') + 1));
}

// The folders system DLLs are loaded from, lower case with a trailing
// backslash: the system folder, and for a 32-bit process on 64-bit Windows
// the 32-bit system folder (SysWOW64), which the loader names in its place.
std::vector<std::wstring> SystemFolders() {
  std::vector<std::wstring> folders;
  wchar_t path[MAX_PATH];
  UINT length = GetSystemDirectoryW(path, MAX_PATH);
  if (length > 0 && length < MAX_PATH)
    folders.push_back(Lower(std::wstring(path, length) + L"\\"));
  BOOL wow64 = FALSE;
  if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
    length = GetSystemWow64DirectoryW(path, MAX_PATH);
    if (length > 0 && length < MAX_PATH)
      folders.push_back(Lower(std::wstring(path, length) + L"\\"));
  }
  return folders;
}

bool InSystemFolder(const std::wstring& path) {
  for (const std::wstring& folder : SystemFolders()) {
    if (FolderOf(path) == folder) return true;
  }
  return false;
}

bool InTheSystemFolder(const wchar_t* name) {
  wchar_t path[MAX_PATH];
  const UINT length = GetSystemDirectoryW(path, MAX_PATH);
  return GetFileAttributesW(
             (std::wstring(path, length) + L"\\" + name).c_str()) !=
         INVALID_FILE_ATTRIBUTES;
}

// What one run of the program reported (modules.txt).
struct ChildReport {
  struct Load {
    bool before;  // already loaded when it was asked for
    std::wstring path;
  };
  std::map<std::wstring, Load> loads;  // by the name asked for
  std::wstring own;                    // the chooser library
  std::vector<std::wstring> atStart;   // before its first instruction
  std::vector<std::wstring> modules;   // at its end
};

std::vector<std::wstring> Fields(const std::wstring& line) {
  std::vector<std::wstring> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find(L'\t', start);
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::wstring::npos) return fields;
    start = tab + 1;
  }
}

ChildReport Parse(const std::string& bytes) {
  const std::wstring text(reinterpret_cast<const wchar_t*>(bytes.data()),
                          bytes.size() / sizeof(wchar_t));
  ChildReport report;
  size_t start = 0;
  for (size_t end; (end = text.find(L'\n', start)) != std::wstring::npos;
       start = end + 1) {
    const std::vector<std::wstring> f = Fields(text.substr(start, end - start));
    if (f[0] == L"load" && f.size() == 4) {
      report.loads[f[1]] = {f[2] == L"1", f[3]};
    } else if (f[0] == L"own" && f.size() == 3) {
      report.own = f[2];
    } else if (f[0] == L"start" && f.size() == 2) {
      report.atStart.push_back(f[1]);
    } else if (f[0] == L"module" && f.size() == 2) {
      report.modules.push_back(f[1]);
    }
  }
  return report;
}

// A copy of dll_search_child in a fresh folder beside a planted DLL under
// each of `planted`, started from another fresh folder holding
// kInCurrentFolder, in `mode`, asked to load each of `names` by name.
class ChildRun {
 public:
  ChildRun(const wchar_t* mode, const std::vector<std::wstring>& planted,
           const std::vector<std::wstring>& names) {
    const std::wstring source = ExeFolder() + kPlanted;
    EXPECT_TRUE(CopyFileW((ExeFolder() + L"dll_search_child.exe").c_str(),
                          (exeFolder_ / L"dll_search_child.exe").c_str(),
                          TRUE));
    for (const std::wstring& name : planted) {
      EXPECT_TRUE(CopyFileW(source.c_str(), (exeFolder_ / name).c_str(), TRUE))
          << Narrow(name);
    }
    EXPECT_TRUE(CopyFileW(source.c_str(),
                          (currentFolder_ / kInCurrentFolder).c_str(), TRUE));

    std::wstring command =
        L"\"" + (exeFolder_ / L"dll_search_child.exe") + L"\" " + mode;
    for (const std::wstring& name : names) command += L" " + name;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, currentFolder_.path().c_str(), &startup,
                        &process)) {
      ADD_FAILURE() << "the program did not start: " << GetLastError();
      return;
    }
    CloseHandle(process.hThread);
    // Its end is what is waited for; the limit only keeps a hung run from
    // holding the suite (it ends within seconds, emulated too).
    EXPECT_EQ(WaitForSingleObject(process.hProcess, 120000), WAIT_OBJECT_0);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    EXPECT_EQ(code, 0u) << "the program ended early";
    const std::string bytes = win_test::ReadBytes(exeFolder_ / L"modules.txt");
    report_ = Parse(bytes);
    EXPECT_FALSE(report_.modules.empty())
        << "no report: " << bytes.substr(0, 40);
  }

  const ChildReport& report() const { return report_; }
  std::wstring exeFolder() const { return Lower(exeFolder_.path()); }
  std::wstring currentFolder() const { return Lower(currentFolder_.path()); }

 private:
  TempFolder exeFolder_;
  TempFolder currentFolder_;
  ChildReport report_;
};

// The DLLs that are planted: each that start-up loads from the system
// folder, where the system has it and the loader has not loaded it before
// the program's first instruction, and the chooser library. The ones left
// out are printed:
// - DLLs this system does not have (system_dlls_missing under Wine; on
//   Vista cryptbase.dll and profapi.dll, which came with Windows 7).
// - What the loader brings in before the program's first instruction is
//   out of start-up's reach (dlls_loaded_before_start under Wine: copies
//   of those beside the exe are loaded then, whatever the program does;
//   Wine has SetDefaultDllDirectories, so Horix never takes the fallback
//   there).
std::vector<std::wstring> PlantedNames() {
  std::set<std::wstring> atStart;
  {
    const ChildRun bare(L"bare", {}, {});
    for (const std::wstring& module : bare.report().atStart) {
      atStart.insert(Lower(module.substr(module.find_last_of(L'\\') + 1)));
    }
  }
  EXPECT_NE(atStart.count(L"kernel32.dll"), 0u) << "no modules at the start";
  std::vector<std::wstring> names;
  std::wstring missing, early;
  for (const wchar_t* name : win::kLibrariesLoadedByName) {
    if (!InTheSystemFolder(name)) {
      missing += std::wstring(missing.empty() ? L"" : L", ") + name;
    } else if (atStart.count(name) != 0) {
      early += std::wstring(early.empty() ? L"" : L", ") + name;
    } else {
      names.push_back(name);
    }
  }
  if (!missing.empty()) {
    win_test::kSystemDllsMissing.Use();
    std::cout << "not in this system folder, so not planted: "
              << Narrow(missing) << "\n";
  }
  if (!early.empty()) {
    win_test::kDllsLoadedBeforeStart.Use();
    std::cout
        << "loaded before the program's first instruction, so not planted: "
        << Narrow(early) << "\n";
  }
  EXPECT_EQ(atStart.count(kChooserLibrary), 0u);
  names.push_back(kChooserLibrary);
  return names;
}

std::vector<std::wstring> WithCurrentFolderDll(
    std::vector<std::wstring> names) {
  names.push_back(kInCurrentFolder);
  return names;
}

// After start-up's fallback no planted DLL is loaded: each DLL asked for by
// name is the system's, the chooser library comes from the system folder,
// and no module of the process but the exe lies in its folder or the
// current one.
TEST(DllSearchWithoutDefaultDirectories, AfterStartUpNoPlantedDllIsLoaded) {
  const std::vector<std::wstring> planted = PlantedNames();
  const ChildRun run(L"started", planted, WithCurrentFolderDll(planted));
  const ChildReport& report = run.report();

  for (const std::wstring& name : planted) {
    SCOPED_TRACE(Narrow(name));
    const auto load = report.loads.find(name);
    ASSERT_NE(load, report.loads.end()) << "not asked for";
    EXPECT_TRUE(InSystemFolder(load->second.path)) << Narrow(load->second.path);
  }
  EXPECT_TRUE(InSystemFolder(report.own)) << Narrow(report.own);
  EXPECT_EQ(Lower(report.own.substr(report.own.find_last_of(L'\\') + 1)),
            kChooserLibrary);
  const auto current = report.loads.find(kInCurrentFolder);
  ASSERT_NE(current, report.loads.end());
  EXPECT_EQ(current->second.path, L"") << "loaded from the current folder";

  ASSERT_FALSE(report.modules.empty());
  for (const std::wstring& module : report.modules) {
    SCOPED_TRACE(Narrow(module));
    const std::wstring folder = FolderOf(module);
    if (folder == run.exeFolder()) {
      EXPECT_EQ(Lower(module), run.exeFolder() + L"dll_search_child.exe");
    }
    EXPECT_NE(folder, run.currentFolder());
  }
}

// The same program without start-up: every planted DLL that the process
// had not loaded yet is loaded by name from beside the exe, and the one in
// the current folder from there. So the copies are where a loader looks
// first, and only start-up keeps them out.
TEST(DllSearchWithoutDefaultDirectories,
     WithoutStartUpThePlantedDllsAreLoaded) {
  const std::vector<std::wstring> planted = PlantedNames();
  const ChildRun run(L"bare", planted, WithCurrentFolderDll(planted));
  const ChildReport& report = run.report();

  int plantedLoads = 0;
  for (const std::wstring& name : planted) {
    SCOPED_TRACE(Narrow(name));
    const auto load = report.loads.find(name);
    ASSERT_NE(load, report.loads.end()) << "not asked for";
    if (load->second.before) continue;  // already there at the start
    EXPECT_EQ(Lower(load->second.path), run.exeFolder() + Lower(name));
    ++plantedLoads;
  }
  EXPECT_GT(plantedLoads, 0);
  const auto current = report.loads.find(kInCurrentFolder);
  ASSERT_NE(current, report.loads.end());
  EXPECT_EQ(Lower(current->second.path),
            run.currentFolder() + kInCurrentFolder);
}

}  // namespace
