// A seam for the tests of the target file: a function called as each step
// of reading or writing T.dat completes. Nothing sets it in the program.
#pragma once

#include <windows.h>

#include <string>

enum class TargetFileStep {
  OpenedForReading,  // T.dat open for reading, no sharing
  HeldForWriting,    // T.dat (when it exists) open for writing, no sharing
  CreatedTemp,       // the temporary file beside it created, still empty
  WroteTemp,         // the text written to it, flushed and closed
  Replacing,         // T.dat's handle closed; the temporary file is next
                     // moved over T.dat
};

// Returns 0 to go on, or a Win32 error code with which that step then
// fails: after OpenedForReading the read fails; after WroteTemp the write
// fails as a full disk; after the others the step fails with that code.
using TargetFileHook = DWORD (*)(TargetFileStep step, const std::wstring& path);

// Null removes the hook. The previous hook is returned.
TargetFileHook SetTargetFileHook(TargetFileHook hook);
