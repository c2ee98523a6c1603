#include "time/shared_target.h"

TargetTime SharedTarget::Load() const {
  LockShared();
  const TargetTime copy = target_;
  UnlockShared();
  return copy;
}

TargetTime SharedTarget::Load(bool* standsIn) const {
  LockShared();
  const TargetTime copy = target_;
  *standsIn = standsIn_;
  UnlockShared();
  return copy;
}

void SharedTarget::Store(const TargetTime& target) {
  Lock();
  target_ = target;
  standsIn_ = false;
  Unlock();
}

bool SharedTarget::StandsIn() const {
  LockShared();
  const bool standsIn = standsIn_;
  UnlockShared();
  return standsIn;
}

bool SharedTarget::ReplaceStandIn(const TargetTime& saved) {
  // Testing the flag and replacing the target share one exclusive hold: a Store that got in first
  // has cleared the flag, so its target survives.
  Lock();
  const bool replaced = standsIn_;
  if (replaced) target_ = saved;
  standsIn_ = false;
  Unlock();
  return replaced;
}

void SharedTarget::EndStandIn() {
  Lock();
  standsIn_ = false;
  Unlock();
}
