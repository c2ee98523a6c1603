// Files opened without sharing: while one is open no other opener, in this
// process or another, can read or write it.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

#include "win/unique_handle.h"

namespace win {

// CreateFileW with no sharing, normal attributes; holds no handle on
// failure, with the reason in GetLastError().
unique_handle OpenWithoutSharing(const std::wstring& path, DWORD access,
                                 DWORD disposition);

// Reads from the file's current position (the start, for a file just
// opened) until `size` bytes are in `buffer`, the file ends or a read
// fails; returns how many bytes were read.
size_t ReadLeadingBytes(HANDLE file, void* buffer, size_t size);

}  // namespace win
