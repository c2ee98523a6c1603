// The shared target's lock on the host: a std::mutex, shared or not.
#include "time/shared_target.h"

void SharedTarget::LockShared() const { lock_.lock(); }
void SharedTarget::UnlockShared() const { lock_.unlock(); }
void SharedTarget::Lock() const { lock_.lock(); }
void SharedTarget::Unlock() const { lock_.unlock(); }
