// A display thread: runs the display window of one unit as a modal dialog
// and ends when that window has closed.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "display/time_unit.h"
#include "time/shared_target.h"
#include "win/unique_handle.h"

class DisplayThread {
 public:
  // Creates the thread suspended, with normal priority, the default stack
  // and default security. The caller owns the returned handle and resumes
  // the thread. Holds no handle when the system refuses the thread. The
  // thread's window reads `target`, and its settings dialog stores a new
  // one there; the thread holds a share of it, so it lasts as long as the
  // last thread that uses it.
  static win::unique_handle Create(TimeUnit unit,
                                   const std::wstring& programFolder,
                                   std::shared_ptr<SharedTarget> target);

  DisplayThread(TimeUnit unit, std::wstring programFolder,
                std::shared_ptr<SharedTarget> target)
      : unit_(unit),
        programFolder_(std::move(programFolder)),
        target_(std::move(target)) {}

  // The thread's body; returns the thread's exit code.
  unsigned Run();

 private:
  static unsigned __stdcall ThreadMain(void* param);

  TimeUnit unit_;
  std::wstring programFolder_;
  std::shared_ptr<SharedTarget> target_;
};
