// The running executable: the folder it lives in (where the program keeps
// its files) and its name (the caption of its message boxes).
#pragma once

#include <string>

namespace win {

// The program's file name without its extension ("Horix").
std::wstring ApplicationName();

// The folder of the running executable, trailing backslash included.
std::wstring ProgramFolder();

// The string `id` of the executable's string table; empty when it has none.
std::wstring ResourceString(unsigned id);

}  // namespace win
