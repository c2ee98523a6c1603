// Where the program's DLLs come from: the system folder, never the folder
// the exe was started from (often a downloads folder holding files of any
// name), as far as the loader of the running Windows allows.
//
// SetDefaultDllDirectories and the LOAD_LIBRARY_SEARCH_ flags came with
// Windows 8, and to Windows Vista SP2 and Windows 7 only with the 2011
// loader update (KB2533623). They are looked up at run time, so that Horix
// also starts where they are missing. There the search for a DLL loaded by
// name still looks in the exe's folder first (only known DLLs, those the
// manifest redirects and DLLs already loaded escape it), so start-up loads
// every DLL that the system loads by name on the program's behalf from the
// system folder, by its full path, before anything asks for it: a later load by
// name then finds it already loaded and looks no further.
#pragma once

#include <windows.h>

namespace win {

using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD directoryFlags);

// SetDefaultDllDirectories of this system's kernel32, or null where the
// loader has none (and then no LOAD_LIBRARY_SEARCH_ flag either).
SetDefaultDllDirectoriesFunction FindSetDefaultDllDirectories();

// The DLLs that a themed dialog program such as this one has loaded by name
// (by the common controls, the themes, the window manager, the font and
// colour choosers, access control lists, message-box sounds), as load
// traces of whole runs under Wine and the usual set on Windows 7 show, and
// that are not known DLLs on Windows Vista and 7. Known DLLs, and
// comctl32.dll of the manifest, always come from the system.
inline constexpr const wchar_t* kLibrariesLoadedByName[] = {
    L"uxtheme.dll",   L"dwmapi.dll",  L"version.dll",  L"msimg32.dll",
    L"oleacc.dll",    L"winmm.dll",   L"winspool.drv", L"compstui.dll",
    L"propsys.dll",   L"userenv.dll", L"profapi.dll",  L"ntmarta.dll",
    L"cryptbase.dll", L"cryptsp.dll", L"rsaenh.dll",   L"sspicli.dll",
};

// Restricts the search for every DLL loaded by name from now on, by the
// program or by a system DLL on its behalf. Start-up calls it first thing,
// before any window or control exists, with what
// FindSetDefaultDllDirectories found. With SetDefaultDllDirectories: to
// the system folder. Without it: the current folder is taken out of the
// search, each of kLibrariesLoadedByName that the system has is loaded
// from the system folder by its full path and stays loaded, and
// LoadSystemLibrary loads by full path too. False when Windows refused.
bool RestrictDllSearch(SetDefaultDllDirectoriesFunction setDefault);

// Loads the DLL `name` from the system folder and from nowhere else; null
// when it is not there. Without the LOAD_LIBRARY_SEARCH_ flags (or where
// start-up found none), by its full path, with the DLLs it needs looked
// for in the system folder first.
HMODULE LoadSystemLibrary(const wchar_t* name);

}  // namespace win
