/*
 * Computes a test clock's readings from a base second, an offset in milliseconds and, while
 * running, the system time passed since it started. Windows read it through the function clock()
 * returns, and the test moves it from its own thread, so one mutex guards the base, offset and
 * state.
 */
#include "tests/win/test_time.h"

#include <cmath>

#include "time/local_clock.h"
#include "time/remaining.h"
#include "time/tick_schedule.h"

namespace win_test {

// target_ is computed from second_, which must therefore stay declared before it.
TestTime::TestTime()
    : second_(FromParts(2025, 6, 15, 10, 20, 30)),
      millisecond_(kTickMarginMilliseconds),
      target_(AddDays(second_, 5.5)) {}

Clock TestTime::clock() {
  // The function holds a plain pointer to this object, which must outlive it.
  return [this] { return Read(); };
}

ClockReading TestTime::ReadAt(int64_t system) const {
  // Begun 900 ms into a second, after 250 ms the total is 1150: the local time is one second on,
  // 150 ms into it.
  const int64_t elapsed = state_ == State::Running ? system - startedAt_ : 0;
  const int64_t total = millisecond_ + elapsed;
  const int64_t seconds = FloorDivide(total, 1000);
  ClockReading reading;
  reading.local = seconds == 0 ? second_ : AddDays(second_, seconds / 86400.0);
  // 25569: 1970-01-01 as a day number. For a test's moment before 1899
  // the count is off by whole days, which no window sees.
  reading.milliseconds =
      std::llround((second_.date - 25569.0) * 86400.0) * 1000 + total;
  return reading;
}

ClockReading TestTime::Read() {
  // One reading of the system clock, also when this one starts the clock.
  const int64_t system = ClockMilliseconds();
  const std::lock_guard<std::mutex> lock(mutex_);
  if (state_ == State::StartsOnRead) {
    state_ = State::Running;
    startedAt_ = system;
  }
  last_ = ReadAt(system);
  return last_;
}

ClockReading TestTime::LastRead() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return last_;
}

TargetTime TestTime::now() const {
  const int64_t system = ClockMilliseconds();
  const std::lock_guard<std::mutex> lock(mutex_);
  return ReadAt(system).local;
}

void TestTime::SetNow(const TargetTime& now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  second_ = now;
  millisecond_ = kTickMarginMilliseconds;
  state_ = State::Standing;
}

void TestTime::RunFrom(const TargetTime& now, int32_t millisecond) {
  const std::lock_guard<std::mutex> lock(mutex_);
  second_ = now;
  millisecond_ = millisecond;
  state_ = State::StartsOnRead;
}

void TestTime::Advance(int seconds) {
  const std::lock_guard<std::mutex> lock(mutex_);
  // Only the base second moves; a running clock keeps its start and its phase.
  second_ = AddDays(second_, seconds / 86400.0);
}

int32_t TestTime::NumberOf(TimeUnit unit) const {
  // now() takes the mutex itself, so it must not be held here.
  return ComponentOf(ComputeRemaining(target_.Load(), now()), unit);
}

}  // namespace win_test
