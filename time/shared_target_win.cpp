// The process-wide target on Windows: TargetLock is a slim reader/writer
// lock, taken shared by the readers on every tick and exclusive by a store.
#include <windows.h>

#include "time/shared_target.h"

namespace {

SRWLOCK TargetLock = SRWLOCK_INIT;
TargetTime g_target;  // 0.0 and Valid until start-up stores the first target

}  // namespace

TargetTime LoadSharedTarget() {
  AcquireSRWLockShared(&TargetLock);
  const TargetTime copy = g_target;
  ReleaseSRWLockShared(&TargetLock);
  return copy;
}

void StoreSharedTarget(const TargetTime& t) {
  AcquireSRWLockExclusive(&TargetLock);
  g_target = t;
  ReleaseSRWLockExclusive(&TargetLock);
}
