// What a test's display windows count down to and read the time from
// (TestTime).
#pragma once

#include <cstdint>
#include <mutex>

#include "display/time_unit.h"
#include "time/now.h"
#include "time/shared_target.h"
#include "time/target_time.h"

namespace win_test {

// What a test's display windows count down to and read the time from: a
// target of the test's own and a clock that stands at the moment the test
// sets, never the system's. The number a window shows is then known
// exactly, and changes only when the test moves the clock or the target.
class TestTime {
 public:
  // The clock at 2025-06-15 10:20:30, the target 5.5 days after it (5 days
  // 12:00:00 left): no number is near a change.
  TestTime();
  TestTime(const TestTime&) = delete;
  TestTime& operator=(const TestTime&) = delete;

  SharedTarget& target() { return target_; }
  // A clock that reads now(), on any thread.
  Clock clock();
  TargetTime now() const;
  void SetNow(const TargetTime& now);
  // Moves the clock on by `seconds` (back when negative).
  void Advance(int seconds);
  // The number a window of `unit` shows for the clock and target as they
  // are now.
  int32_t NumberOf(TimeUnit unit) const;

 private:
  mutable std::mutex mutex_;
  TargetTime now_;
  SharedTarget target_;
};

}  // namespace win_test
