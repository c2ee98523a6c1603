// The target the display threads share: it starts as it was given, and a
// copy is always one whole stored value, even while other threads replace
// it.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <vector>
#ifdef _WIN32
#include <windows.h>
#else
#include <thread>
#endif

#include "tests/unit/time_test_support.h"
#include "time/shared_target.h"

namespace {

#ifdef _WIN32
// A thread routine has the system's calling convention (stdcall on i686).
DWORD WINAPI RunJob(void* job) {
  (*static_cast<std::function<void()>*>(job))();
  return 0;
}
#endif

// Runs every job on a thread of its own and waits for all of them. (The
// MinGW runtime here has no std::thread.)
void RunConcurrently(std::vector<std::function<void()>> jobs) {
#ifdef _WIN32
  std::vector<HANDLE> threads;
  for (auto& job : jobs) {
    threads.push_back(CreateThread(nullptr, 0, &RunJob, &job, 0, nullptr));
  }
  for (HANDLE h : threads) {
    WaitForSingleObject(h, INFINITE);
    CloseHandle(h);
  }
#else
  std::vector<std::thread> threads;
  for (auto& job : jobs) threads.emplace_back(job);
  for (auto& t : threads) t.join();
#endif
}

TEST(SharedTarget, StartsAsGivenAndKeepsWhatIsStored) {
  const SharedTarget unset;
  EXPECT_EQ(unset.Load().date, 0.0);
  EXPECT_EQ(unset.Load().status, DateStatus::Valid);

  SharedTarget shared(RawDate(-3.25, DateStatus::Invalid));
  EXPECT_EQ(shared.Load().date, -3.25);
  EXPECT_EQ(shared.Load().status, DateStatus::Invalid);
  shared.Store(RawDate(45295.5, DateStatus::Valid));
  const TargetTime stored = shared.Load();
  EXPECT_EQ(stored.date, 45295.5);
  EXPECT_EQ(stored.status, DateStatus::Valid);
}

// Two writers store two different values as fast as they can while four
// readers (the four display threads) copy; no copy may mix the date of one
// with the status of the other.
TEST(SharedTarget, CopiesAreNeverTorn) {
  const TargetTime a = RawDate(1.0, DateStatus::Valid);
  const TargetTime b = RawDate(-2.0, DateStatus::Invalid);
  SharedTarget shared(a);
  std::atomic<int> readersLeft{4};
  std::atomic<int> torn{0};
  std::vector<std::function<void()>> jobs;
  for (const TargetTime& value : {a, b}) {
    jobs.push_back([&shared, &readersLeft, value] {
      while (readersLeft.load() > 0) shared.Store(value);
    });
  }
  for (int r = 0; r < 4; ++r) {
    jobs.push_back([&] {
      for (int i = 0; i < 200000; ++i) {
        const TargetTime t = shared.Load();
        const bool isA = t.date == 1.0 && t.status == DateStatus::Valid;
        const bool isB = t.date == -2.0 && t.status == DateStatus::Invalid;
        if (!isA && !isB) ++torn;
      }
      --readersLeft;
    });
  }
  RunConcurrently(std::move(jobs));
  EXPECT_EQ(torn.load(), 0);
}

}  // namespace
