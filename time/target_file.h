// T.dat: the target as one line of text next to the program.
#pragma once

#include <optional>
#include <string>

#include "win/file_error.h"

#include "time/target_time.h"

// What start-up takes from T.dat.
struct TargetRead {
  // The target the file gives; now plus three days when it cannot be
  // opened.
  TargetTime target;
  // The error of a failed creation of the file with that default target,
  // for the caller to report.
  std::optional<win::FileError> error;
};

// Reads the target from the file, which is left as it is whatever its
// text; when the file cannot be opened, creates it with now plus three
// days. Shows nothing itself.
TargetRead ReadTargetFile(const std::wstring& path);

// Writes `target` to the file: all or nothing through a temporary file
// beside it, or in place where the folder takes no new file.
// Throws win::FileError on failure; shows nothing itself.
void WriteTargetFile(const std::wstring& path, const TargetTime& target);
