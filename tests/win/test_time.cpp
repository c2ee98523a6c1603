#include "tests/win/test_time.h"

#include "time/remaining.h"

namespace win_test {

TestTime::TestTime()
    : now_(FromParts(2025, 6, 15, 10, 20, 30)),
      target_(AddDays(now_, 5.5)) {}

Clock TestTime::clock() {
  return [this] { return now(); };
}

TargetTime TestTime::now() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  return now_;
}

void TestTime::SetNow(const TargetTime& now) {
  const std::lock_guard<std::mutex> lock(mutex_);
  now_ = now;
}

void TestTime::Advance(int seconds) {
  SetNow(AddDays(now(), seconds / 86400.0));
}

int32_t TestTime::NumberOf(TimeUnit unit) const {
  return ComponentOf(ComputeRemaining(target_.Load(), now()), unit);
}

}  // namespace win_test
