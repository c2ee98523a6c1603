// Threads that one thread waits for together, each by a handle of its own.
// A thread comes here suspended, so that its handle is secured before it
// can run and end: a thread that ends before the wait, or during it, then
// counts as ended and never makes the wait fail.
#pragma once

#include <windows.h>

#include <cstddef>
#include <vector>

#include "win/unique_handle.h"

namespace win {

class StartedThreads {
 public:
  // Lets `suspended`, a thread created suspended, run, and keeps its handle
  // for the wait. False when the thread cannot be let run: it stays
  // suspended, so it counts as not started and its handle is let go.
  bool Start(unique_handle suspended);

  // How many threads were let run.
  size_t count() const { return threads_.size(); }

  // Waits until every thread let run has ended, for at most `milliseconds`
  // (INFINITE: with no time-out); false when the time ran out first.
  bool WaitForAll(DWORD milliseconds = INFINITE) const;

 private:
  std::vector<unique_handle> threads_;
};

}  // namespace win
