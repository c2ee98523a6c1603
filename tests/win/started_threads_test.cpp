// Threads started suspended and waited for together, as start-up does with
// the four display threads: threads that end before the wait or during it
// count as ended, and a thread that cannot be let run counts as not
// started, so that nothing waits for it for ever.
#include "win/started_threads.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "win/unique_handle.h"

namespace {

DWORD WINAPI EndAtOnce(void*) { return 0; }

DWORD WINAPI EndWhenSet(void* param) {
  WaitForSingleObject(static_cast<HANDLE>(param), INFINITE);
  return 0;
}

win::unique_handle Suspended(LPTHREAD_START_ROUTINE body,
                             void* param = nullptr) {
  return win::unique_handle(
      CreateThread(nullptr, 0, body, param, CREATE_SUSPENDED, nullptr));
}

DWORD WINAPI WaitForAllOf(void* threads) {
  static_cast<const win::StartedThreads*>(threads)->WaitForAll();
  return 0;
}

// Runs WaitForAll on a thread of its own; true when it returned within
// `ms` milliseconds.
bool WaitReturnsWithin(const win::StartedThreads& threads, DWORD ms) {
  win::unique_handle waiter(
      CreateThread(nullptr, 0, &WaitForAllOf,
                   const_cast<win::StartedThreads*>(&threads), 0, nullptr));
  const bool returned = WaitForSingleObject(waiter.get(), ms) == WAIT_OBJECT_0;
  if (!returned) TerminateThread(waiter.get(), 1);
  return returned;
}

// A handle of the test's own to the same thread, that may only wait for it.
win::unique_handle WaitOnlyHandle(const win::unique_handle& thread) {
  HANDLE copy = nullptr;
  DuplicateHandle(GetCurrentProcess(), thread.get(), GetCurrentProcess(), &copy,
                  SYNCHRONIZE, FALSE, 0);
  return win::unique_handle(copy);
}

TEST(StartedThreads, ThreadsThatEndedBeforeTheWaitCountAsEnded) {
  win::StartedThreads threads;
  std::vector<win::unique_handle> ended;
  std::vector<HANDLE> endedHandles;
  for (int i = 0; i < 4; ++i) {
    win::unique_handle thread = Suspended(EndAtOnce);
    ended.push_back(WaitOnlyHandle(thread));
    ASSERT_TRUE(ended.back());
    endedHandles.push_back(ended.back().get());
    ASSERT_TRUE(threads.Start(std::move(thread)));
  }
  EXPECT_EQ(threads.count(), 4u);
  // All four have ended before the wait begins.
  ASSERT_EQ(WaitForMultipleObjects(static_cast<DWORD>(endedHandles.size()),
                                   endedHandles.data(), TRUE, 5000),
            WAIT_OBJECT_0);
  EXPECT_TRUE(WaitReturnsWithin(threads, 5000));
}

TEST(StartedThreads, TheWaitLastsUntilTheLastThreadHasEnded) {
  win::unique_handle release(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  win::StartedThreads threads;
  ASSERT_TRUE(threads.Start(Suspended(EndAtOnce)));
  ASSERT_TRUE(threads.Start(Suspended(EndWhenSet, release.get())));
  EXPECT_FALSE(WaitReturnsWithin(threads, 300));
  SetEvent(release.get());
  EXPECT_TRUE(WaitReturnsWithin(threads, 5000));
}

// A handle that may wait for the thread but not let it run: the thread
// stays suspended, counts as not started, and is not waited for.
TEST(StartedThreads, AThreadThatCannotBeLetRunIsNotStarted) {
  win::unique_handle thread = Suspended(EndAtOnce);
  ASSERT_TRUE(thread);
  HANDLE waitOnly = nullptr;
  ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), thread.get(),
                              GetCurrentProcess(), &waitOnly, SYNCHRONIZE,
                              FALSE, 0));
  win::StartedThreads threads;
  ASSERT_TRUE(threads.Start(Suspended(EndAtOnce)));
  EXPECT_FALSE(threads.Start(win::unique_handle(waitOnly)));
  EXPECT_EQ(threads.count(), 1u);
  EXPECT_TRUE(WaitReturnsWithin(threads, 5000));

  // It never ran.
  DWORD code = 0;
  GetExitCodeThread(thread.get(), &code);
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  EXPECT_EQ(ResumeThread(thread.get()), 1u);
  WaitForSingleObject(thread.get(), INFINITE);
}

TEST(StartedThreads, NoThreadIsNotStarted) {
  win::StartedThreads threads;
  EXPECT_FALSE(threads.Start(win::unique_handle()));
  EXPECT_EQ(threads.count(), 0u);
}

}  // namespace
