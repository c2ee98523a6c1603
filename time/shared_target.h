// The target the display windows count down to, shared by their threads:
// copied out and replaced whole under its lock, which is held for the copy
// only. On Windows the lock is a slim reader/writer lock, taken shared by
// the readers on every tick and exclusive by a store; on the host a mutex.
#pragma once

#if defined(_WIN32)
#include <windows.h>
#else
#include <mutex>
#endif

#include "time/target_time.h"

class SharedTarget {
 public:
  explicit SharedTarget(const TargetTime& target = TargetTime{})
      : target_(target) {}
  SharedTarget(const SharedTarget&) = delete;
  SharedTarget& operator=(const SharedTarget&) = delete;

  TargetTime Load() const;
  void Store(const TargetTime& target);

 private:
#if defined(_WIN32)
  mutable SRWLOCK lock_ = SRWLOCK_INIT;
#else
  mutable std::mutex lock_;
#endif
  TargetTime target_;
};
