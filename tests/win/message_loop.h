// This thread's messages, handled as a message loop would, and jobs run on
// threads of their own as the program runs its windows.
#pragma once

#include <windows.h>

#include <cstddef>
#include <functional>

namespace win_test {

// Handles what this thread's queue holds now, as a message loop would.
void PumpWaiting();
// Pumps this thread's messages until `done` holds or `ms` have passed;
// false when the time ran out.
bool PumpUntil(const std::function<bool()>& done, DWORD ms = 5000);
// Dispatches this thread's messages, one at a time, until one for which
// `wanted` holds has been dispatched, or `ms` have passed; false when the
// time ran out.
// `took`, when given, is how long the dispatch of that message took.
bool DispatchUntil(const std::function<bool(const MSG&)>& wanted, DWORD ms,
                   ULONGLONG* took = nullptr);

// Runs run(0) ... run(count - 1) at once, each on a thread of its own (as
// the program runs its four windows), and waits for all of them. Under
// Wine without a window manager every closing window waits a while for the
// X server, so table cases run side by side.
void RunConcurrently(size_t count, const std::function<void(size_t)>& run);

}  // namespace win_test
