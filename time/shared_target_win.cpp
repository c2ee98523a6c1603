// The shared target on Windows: the lock is a slim reader/writer lock.
#include "time/shared_target.h"

TargetTime SharedTarget::Load() const {
  AcquireSRWLockShared(&lock_);
  const TargetTime copy = target_;
  ReleaseSRWLockShared(&lock_);
  return copy;
}

void SharedTarget::Store(const TargetTime& target) {
  AcquireSRWLockExclusive(&lock_);
  target_ = target;
  ReleaseSRWLockExclusive(&lock_);
}
