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

// A target that stands in for a T.dat that could not be read: the saved
// target replaces it once it is read, unless the user chose one first;
// nothing replaces a target that no longer stands in.
TEST(SharedTarget, AStandInGivesWayToTheSavedTargetButNotToTheUsers) {
  const TargetTime standIn = RawDate(100.0, DateStatus::Valid);
  const TargetTime saved = RawDate(200.0, DateStatus::Valid);
  const TargetTime chosen = RawDate(300.0, DateStatus::Valid);

  EXPECT_FALSE(SharedTarget(standIn).StandsIn());

  SharedTarget read(standIn, /*standsIn=*/true);
  bool standsIn = false;
  EXPECT_EQ(read.Load(&standsIn).date, 100.0);
  EXPECT_TRUE(standsIn);
  EXPECT_TRUE(read.ReplaceStandIn(saved));
  EXPECT_EQ(read.Load(&standsIn).date, 200.0);
  EXPECT_FALSE(standsIn);
  EXPECT_FALSE(read.ReplaceStandIn(chosen));
  EXPECT_EQ(read.Load().date, 200.0);

  SharedTarget chosenFirst(standIn, true);
  chosenFirst.Store(chosen);
  EXPECT_FALSE(chosenFirst.StandsIn());
  EXPECT_FALSE(chosenFirst.ReplaceStandIn(saved));
  EXPECT_EQ(chosenFirst.Load().date, 300.0);

  SharedTarget gone(standIn, true);
  gone.EndStandIn();
  EXPECT_FALSE(gone.StandsIn());
  EXPECT_FALSE(gone.ReplaceStandIn(saved));
  EXPECT_EQ(gone.Load().date, 100.0);
}

// The main thread's late read of T.dat and a settings dialog confirmed on
// a display thread at the same moment: whichever comes first, the user's
// target is the one that stays.
TEST(SharedTarget, TheUsersTargetWinsARaceWithTheLateRead) {
  const TargetTime saved = RawDate(200.0, DateStatus::Valid);
  const TargetTime chosen = RawDate(300.0, DateStatus::Valid);
  int lost = 0;
  for (int round = 0; round < 200; ++round) {
    SharedTarget shared(RawDate(100.0, DateStatus::Valid), true);
    RunConcurrently(
        {[&] { shared.ReplaceStandIn(saved); }, [&] { shared.Store(chosen); }});
    if (shared.Load().date != 300.0 || shared.StandsIn()) ++lost;
  }
  EXPECT_EQ(lost, 0);
}

}  // namespace
