// A display thread: runs the display window of one unit as a modal dialog
// and ends when that window has closed.
#pragma once

#include <string>

#include "display/time_unit.h"
#include "win/unique_handle.h"

class DisplayThread {
 public:
  // Creates the thread suspended, with normal priority, the default stack
  // and default security. The caller owns the returned handle and resumes
  // the thread. Holds no handle when the system refuses the thread.
  static win::unique_handle Create(TimeUnit unit,
                                   const std::wstring& programFolder);

  DisplayThread(TimeUnit unit, std::wstring programFolder)
      : unit_(unit), programFolder_(std::move(programFolder)) {}

  // The thread's body; returns the thread's exit code.
  unsigned Run();

 private:
  static unsigned __stdcall ThreadMain(void* param);

  TimeUnit unit_;
  std::wstring programFolder_;
};
