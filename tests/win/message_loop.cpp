/*
 * Drains and dispatches the calling thread's message queue until a condition holds, a wanted
 * message has been handled or time runs out, and runs jobs on threads that are joined before the
 * call returns. The waits sleep once the queue is empty and wake on new input. A deadline cannot
 * interrupt a handler, so one that blocks overruns it.
 */
#include "tests/win/message_loop.h"

#include <gtest/gtest.h>

#include <vector>

#include "win/message_box_warm_up.h"

namespace win_test {

void PumpWaiting() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

bool PumpUntil(const std::function<bool()>& done, DWORD ms) {
  const ULONGLONG start = GetTickCount64();
  while (!done()) {
    if (GetTickCount64() - start > ms) return false;
    PumpWaiting();
    // Asked again because the messages just handled may have met the condition; the wait is capped
    // at 10 ms since it can also come true without a message.
    if (!done()) MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  }
  return true;
}

bool DispatchUntil(const std::function<bool(const MSG&)>& wanted, DWORD ms,
                   ULONGLONG* took) {
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      const ULONGLONG before = GetTickCount64();
      TranslateMessage(&message);
      DispatchMessageW(&message);
      if (wanted(message)) {
        if (took) *took = GetTickCount64() - before;
        return true;
      }
    }
    const ULONGLONG waited = GetTickCount64() - start;
    if (waited >= ms) return false;
    // The return above keeps the remainder positive: with ms 5000 and 1200 waited, 3800 are left.
    MsgWaitForMultipleObjects(0, nullptr, FALSE,
                              static_cast<DWORD>(ms - waited), QS_ALLINPUT);
  }
}

namespace {

struct ConcurrentJob {
  const std::function<void(size_t)>* run;
  size_t index;
};

// A thread routine has the system's calling convention (stdcall on i686).
DWORD WINAPI RunConcurrentJob(void* p) {
  const ConcurrentJob& job = *static_cast<ConcurrentJob*>(p);
  (*job.run)(job.index);
  return 0;
}

}  // namespace

void RunConcurrently(size_t count, const std::function<void(size_t)>& run) {
  // As start-up does before it starts the display threads.
  win::WarmUpMessageBoxes();
  // Sized before the first thread starts: each thread holds a pointer to its element, which growth
  // of the vector would move.
  std::vector<ConcurrentJob> jobs(count);
  std::vector<HANDLE> threads;
  for (size_t i = 0; i < count; ++i) {
    jobs[i] = {&run, i};
    const HANDLE thread =
        CreateThread(nullptr, 0, &RunConcurrentJob, &jobs[i], 0, nullptr);
    if (thread) {
      threads.push_back(thread);
    } else {
      ADD_FAILURE() << "cannot start a thread";
    }
  }
  for (const HANDLE thread : threads) {
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
  }
}

}  // namespace win_test
