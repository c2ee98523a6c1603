// Where the program's DLLs come from: the system folder only, never the
// folder the exe was started from (often a downloads folder holding files
// of any name).
#pragma once

#include <windows.h>

namespace win {

// Restricts the search for every DLL loaded by name from now on, by the
// program or by a system DLL on its behalf, to the system folder. Called
// first thing in the process, before any window or control exists.
// False when Windows refused.
bool SearchDllsInSystemFolderOnly();

// Loads the DLL `name` from the system folder and from nowhere else; null
// when it is not there.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace win
