// The process-wide target on the host: TargetLock is a std::mutex.
#include <mutex>

#include "time/shared_target.h"

namespace {

std::mutex TargetLock;
TargetTime g_target;  // 0.0 and Valid until start-up stores the first target

}  // namespace

TargetTime LoadSharedTarget() {
  std::lock_guard<std::mutex> hold(TargetLock);
  return g_target;
}

void StoreSharedTarget(const TargetTime& t) {
  std::lock_guard<std::mutex> hold(TargetLock);
  g_target = t;
}
