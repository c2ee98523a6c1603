// The program that win_dll_search_fallback_test starts from a copy beside
// planted DLLs: it begins as Horix begins on a loader without
// SetDefaultDllDirectories, then has DLLs loaded by name as system DLLs
// load them on a program's behalf, and writes down where every module of
// the process came from.
//
//   dll_search_child started|bare NAME...
//
// started: start-up's fallback first (no SetDefaultDllDirectories), then
//          the common controls with a date picker, the chooser library as
//          the program loads it (comdlg32.dll), and each NAME by name.
// bare:    each NAME by name, with nothing before it.
// Writes modules.txt beside itself (UTF-16), one line per fact:
//   start <TAB> path, for every module loaded before its first instruction
//   load <TAB> NAME <TAB> 0|1 (loaded before) <TAB> the module's path
//   own <TAB> comdlg32.dll <TAB> the module's path
//   module <TAB> path, for every module of the process at the end
// The exit code is 0 once modules.txt is written.
#include <windows.h>

#include <commctrl.h>
#include <psapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "win/system_library.h"

namespace {

// The file of `module`; null is the exe.
std::wstring FileOf(HMODULE module) {
  wchar_t path[MAX_PATH] = {};
  const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, length);
}

std::wstring LoadedFile(HMODULE module) {
  return module ? FileOf(module) : std::wstring();
}

// One line per module of the process, each `kind` TAB its path.
std::wstring Modules(const wchar_t* kind) {
  std::wstring lines;
  std::vector<HMODULE> modules(512);
  DWORD bytes = 0;
  if (!EnumProcessModules(GetCurrentProcess(), modules.data(),
                          static_cast<DWORD>(modules.size() * sizeof(HMODULE)),
                          &bytes)) {
    return lines;
  }
  modules.resize(std::min<size_t>(modules.size(), bytes / sizeof(HMODULE)));
  for (const HMODULE module : modules) {
    lines += std::wstring(kind) + L"\t" + FileOf(module) + L"\n";
  }
  return lines;
}

std::wstring ExeFolder() {
  const std::wstring exe = FileOf(nullptr);  // the exe
  return exe.substr(0, exe.find_last_of(L'\\') + 1);
}

// What the themed program does before its first dialog: the common
// controls, and one date picker created and destroyed.
void UseTheCommonControls() {
  INITCOMMONCONTROLSEX init = {sizeof init,
                               ICC_WIN95_CLASSES | ICC_DATE_CLASSES};
  InitCommonControlsEx(&init);
  const HWND picker =
      CreateWindowExW(0, DATETIMEPICK_CLASSW, L"", WS_POPUP, 0, 0, 100, 20,
                      nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  if (picker) DestroyWindow(picker);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  const std::wstring mode = argv[1];
  std::wstring report = Modules(L"start");
  if (mode == L"started") {
    win::RestrictDllSearch(nullptr);
    UseTheCommonControls();
    report += L"own\tcomdlg32.dll\t" +
              LoadedFile(win::LoadSystemLibrary(L"comdlg32.dll")) + L"\n";
  } else if (mode != L"bare") {
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const bool before = GetModuleHandleW(argv[i]) != nullptr;
    report += std::wstring(L"load\t") + argv[i] +
              (before ? L"\t1\t" : L"\t0\t") +
              LoadedFile(LoadLibraryW(argv[i])) + L"\n";
  }
  report += Modules(L"module");

  const std::wstring path = ExeFolder() + L"modules.txt";
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 4;
  DWORD written = 0;
  const DWORD bytes = static_cast<DWORD>(report.size() * sizeof(wchar_t));
  const bool ok = WriteFile(file, report.data(), bytes, &written, nullptr) &&
                  written == bytes;
  CloseHandle(file);
  return ok ? 0 : 5;
}
