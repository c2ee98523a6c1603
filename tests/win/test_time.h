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
// sets, never the system's, or runs on from it with the system clock when
// the test says so. The number a window shows is then known exactly, and
// changes only when the test moves the clock or the target, or lets it run.
class TestTime {
 public:
  // The clock at 2025-06-15 10:20:30, the target 5.5 days after it (5 days
  // 12:00:00 left): no number is near a change.
  TestTime();
  TestTime(const TestTime&) = delete;
  TestTime& operator=(const TestTime&) = delete;

  SharedTarget& target() { return target_; }
  // A clock that reads Read(), on any thread.
  Clock clock();
  // The clock's reading now: the local time of its second, and its count
  // of milliseconds (that moment's count as if local time were UTC; a
  // window takes only its phase). The first reading after RunFrom starts
  // the clock.
  ClockReading Read();
  // The reading Read() gave last.
  ClockReading LastRead() const;
  // The local time the clock shows now, without starting it.
  TargetTime now() const;
  // Stands in the whole second `now`, kTickMarginMilliseconds into it,
  // where a window's tick lands in step: the window sets its timer to
  // repeat every tenth of a second once, as on a clock that runs.
  void SetNow(const TargetTime& now);
  // Stands `millisecond` ms into the whole second `now` until it is next
  // read, then runs on with the system clock from that reading.
  void RunFrom(const TargetTime& now, int32_t millisecond);
  // Moves the clock on by `seconds` (back when negative).
  void Advance(int seconds);
  // The number a window of `unit` shows for the clock and target as they
  // are now.
  int32_t NumberOf(TimeUnit unit) const;

 private:
  enum class State { Standing, StartsOnRead, Running };
  // The reading when the system clock reads `system`; under mutex_.
  ClockReading ReadAt(int64_t system) const;

  mutable std::mutex mutex_;
  TargetTime second_;    // the whole second it stands in or started from
  int32_t millisecond_;  // how far into that second
  State state_ = State::Standing;
  int64_t startedAt_ = 0;  // ClockMilliseconds() when it started running
  ClockReading last_;
  SharedTarget target_;
};

}  // namespace win_test
