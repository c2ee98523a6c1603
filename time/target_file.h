// T.dat: the target as one line of text next to the program.
#pragma once

#include <optional>
#include <string>

#include "win/file_error.h"

// Sets the shared target from the file; when the file cannot be opened,
// sets now plus three days and creates the file. Returns the error of a
// failed creation, for the caller to report; shows nothing itself.
std::optional<win::FileError> ReadTargetFile(const std::wstring& path);

// Writes the shared target to the file: all or nothing through a temporary
// file beside it, or in place where the folder takes no new file.
// Throws win::FileError on failure; shows nothing itself.
void WriteTargetFile(const std::wstring& path);
