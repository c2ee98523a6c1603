// T.dat: the target as one line of text next to the program.
#pragma once

#include <optional>
#include <string>

#include "time/shared_target.h"
#include "time/target_time.h"
#include "win/file_error.h"

// The file's name in the program folder.
inline constexpr wchar_t kTargetFileName[] = L"T.dat";

// What start-up takes from T.dat.
struct TargetRead {
  // The target the file gives; now plus three days when there is none to
  // be had.
  TargetTime target;
  // The file is there but could not be read (held by another program past
  // the bound, or refused): `target` only stands in for the saved one,
  // and the file has not been touched.
  bool unread = false;
  // The error of a failed creation of a missing file with that default
  // target, for the caller to report.
  std::optional<win::FileError> error;
};

// Reads the target from the file, which is left as it is whatever its
// text, and waits out a short hold of another program; when the file does
// not exist, creates it with now plus three days. Shows nothing itself.
TargetRead ReadTargetFile(const std::wstring& path);

// While `target` stands in for a saved target that could not be read,
// reads the file again, with one look (no wait for a holder): once it can
// be read, its target replaces the one standing in (unless the user has
// chosen one meanwhile); once it has gone, nothing is left to wait for.
// Returns whether `target` still stands in.
bool ReadTargetAgain(SharedTarget& target, const std::wstring& path);

// Writes `target` to the file: all or nothing through a temporary file
// beside it, or in place where the folder takes no new file; a short hold
// of another program is waited out. Throws win::FileError on failure;
// shows nothing itself.
void WriteTargetFile(const std::wstring& path, const TargetTime& target);
