// T.dat: the target as one line of text next to the program.
#pragma once

#include <string>

// Sets the shared target from the file; when the file cannot be opened,
// sets now plus three days and creates the file, reporting a failed write
// with the application's message boxes (no owner window).
void ReadTargetFile(const std::wstring& path);

// Writes the shared target to the file: all or nothing through a temporary
// file beside it, or in place where the folder takes no new file.
// Throws win::FileError on failure; shows nothing itself.
void WriteTargetFile(const std::wstring& path);
