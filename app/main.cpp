// The program's entry point. It reads no command line; the exit code is 0
// in every case.
#include <windows.h>

#include "app/program.h"
#include "win/system_library.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  // Before anything loads a DLL by name (the themed common controls load
  // the theme library that way): from the system folder, never from the
  // exe's own folder.
  win::RestrictDllSearch(win::FindSetDefaultDllDirectories());
  return RunProgram();
}
