// Where the program's DLLs come from: the system folder, never the folder
// the exe was started from (often a downloads folder holding files of any
// name), as far as the loader of the running Windows allows.
//
// SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_ flags came with
// Windows 8, and to Windows 7 only with the 2011 loader update
// (KB2533623). They are looked up at run time, so that Horix also starts
// where they are missing; there the current folder is taken out of the
// search, and the one DLL the program loads itself is loaded by its full
// path in the system folder.
#pragma once

#include <windows.h>

namespace win {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD directoryFlags);

// SetDefaultDllDirectories of this system's kernel32, or null where the
// loader has none (and then no LOAD_LIBRARY_SEARCH_ flag either).
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories();

// Restricts the search for every DLL loaded by name from now on, by the
// program or by a system DLL on its behalf: to the system folder where the
// loader can (SetDefaultDllDirectories), else to the standard search
// without the current folder (KeepCurrentFolderOutOfDllSearch). Called
// first thing in the process, before any window or control exists. False
// when Windows refused.
bool RestrictDllSearch();

// Loads the DLL `name` from the system folder and from nowhere else; null
// when it is not there. Where the loader has no LOAD_LIBRARY_SEARCH_
// flags, by its full path (LoadLibraryFromSystemFolder).
HMODULE LoadSystemLibrary(const wchar_t* name);

// What a loader without SetDefaultDllDirectories offers. The first takes
// the current folder out of the search for DLLs loaded by name
// (SetDllDirectoryW, with the system folder in its place); the folder of
// the exe stays first in that search. The second loads `name` by its full
// path in the system folder, and looks for the DLLs it needs there first;
// null when it is not there.
bool KeepCurrentFolderOutOfDllSearch();
HMODULE LoadLibraryFromSystemFolder(const wchar_t* name);

}  // namespace win
