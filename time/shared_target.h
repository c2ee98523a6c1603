// The target the display windows count down to, shared by their threads:
// copied out and replaced whole under its lock, which is held for the copy
// only. On Windows the lock is a slim reader/writer lock, taken shared by
// the readers on every tick and exclusive by a store; on the host a mutex.
//
// The target may only stand in for the saved one: when T.dat is there but
// could not be read at start-up (another program held it), the default
// target is counted down to meanwhile, and the saved target replaces it as
// soon as T.dat can be read, unless the user has chosen a target since.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

#include "time/target_time.h"

class SharedTarget {
 public:
  explicit SharedTarget(const TargetTime& target = TargetTime{},
                        bool standsIn = false)
      : target_(target), standsIn_(standsIn) {}
  SharedTarget(const SharedTarget&) = delete;
  SharedTarget& operator=(const SharedTarget&) = delete;

  TargetTime Load() const;
  // The target, and whether it stands in for a saved one, as one copy.
  TargetTime Load(bool* standsIn) const;
  // The user's target: it ends any standing in.
  void Store(const TargetTime& target);

  bool StandsIn() const;
  // The saved target, read at last, replaces the one standing in for it;
  // false, and nothing changes, when no target stands in any more.
  bool ReplaceStandIn(const TargetTime& saved);
  // Nothing is left to wait for (T.dat has gone): the target stays as it
  // is and no longer stands in.
  void EndStandIn();

 private:
  // The lock: shared for a copy, exclusive for a change.
  void LockShared() const;
  void UnlockShared() const;
  void Lock() const;
  void Unlock() const;

#if defined(_WIN32)
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
#else
  mutable std::mutex lock_;
#endif
  TargetTime target_;
  bool standsIn_;
};
