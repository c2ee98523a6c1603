// The shared target's lock on Windows: a slim reader/writer lock.
#include "time/shared_target.h"

void SharedTarget::LockShared() const { AcquireSRWLockShared(&lock_); }
void SharedTarget::UnlockShared() const { ReleaseSRWLockShared(&lock_); }
void SharedTarget::Lock() const { AcquireSRWLockExclusive(&lock_); }
void SharedTarget::Unlock() const { ReleaseSRWLockExclusive(&lock_); }
