// The shared target on the host: the lock is a std::mutex.
#include "time/shared_target.h"

TargetTime SharedTarget::Load() const {
  std::lock_guard<std::mutex> hold(lock_);
  return target_;
}

void SharedTarget::Store(const TargetTime& target) {
  std::lock_guard<std::mutex> hold(lock_);
  target_ = target;
}
