// The one process-wide target, guarded by TargetLock. Copied out and
// replaced whole; the lock is held for the copy only.
#pragma once

#include "time/target_time.h"

TargetTime LoadSharedTarget();
void StoreSharedTarget(const TargetTime& t);
