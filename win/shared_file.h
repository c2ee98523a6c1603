// Files next to the program that other programs open too: sync clients,
// virus scanners, backup tools and the search indexer open them on their
// own, most of them only to read, sharing everything, and only for a few
// milliseconds. Reading therefore shares reading, writing and deletion with
// whoever else has a file open, and an opening refused because someone
// holds the file is tried again for a short while before the file counts
// as in use.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>
#include <string>

#include "win/unique_handle.h"

namespace win {

// Sharing that lets any other opener read, write, rename or delete the file.
inline constexpr DWORD kShareAll =
    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// Sharing for a write: others may go on reading the file (and renaming or
// deleting it), but no second writer can open it while it is written.
inline constexpr DWORD kShareWithReaders = FILE_SHARE_READ | FILE_SHARE_DELETE;

// How long an opening refused by someone else's hold is tried again:
// holders that only look at a file let it go within milliseconds, and a
// second is still short enough to wait for on a window's own thread.
inline constexpr DWORD kHoldBoundMilliseconds = 1000;

// CreateFileW with normal attributes; holds no handle on failure, with the
// reason in GetLastError().
unique_handle OpenFile(const std::wstring& path, DWORD access, DWORD share,
                       DWORD disposition);

// Whether a Win32 error says that another opening holds the file: a sharing
// violation, or a range of it locked.
bool IsHeld(DWORD error);

// Runs `attempt`, which gives 0 or a Win32 error, again after short waits
// for as long as it fails because the file is held and the bound has not
// passed; gives its last answer. The calling thread sleeps meanwhile.
DWORD WaitOutHolders(const std::function<DWORD()>& attempt);

// The start of an existing file, read with every sharing: waiting out a
// hold, or (`waitOutHold` false) one look only, for a thread that must not
// pause.
struct FileStart {
  enum class Status {
    Read,        // `size` bytes, or fewer where the file ends first
    Missing,     // no such file (or no such folder)
    Unreadable,  // there, but held past the bound, refused, or a folder
  };
  Status status = Status::Missing;
  size_t size = 0;
  DWORD error = ERROR_SUCCESS;  // why it is missing or unreadable
};
FileStart ReadFileStart(const std::wstring& path, void* buffer, size_t size,
                        bool waitOutHold = true);

}  // namespace win
