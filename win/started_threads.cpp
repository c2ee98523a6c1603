#include "win/started_threads.h"

namespace win {

bool StartedThreads::Start(unique_handle suspended) {
  if (!suspended) return false;
  if (ResumeThread(suspended.get()) == static_cast<DWORD>(-1)) return false;
  threads_.push_back(std::move(suspended));
  return true;
}

bool StartedThreads::WaitForAll(DWORD milliseconds) const {
  if (threads_.empty()) return true;
  std::vector<HANDLE> handles;
  for (const unique_handle& thread : threads_) handles.push_back(thread.get());
  return WaitForMultipleObjects(static_cast<DWORD>(handles.size()),
                                handles.data(), TRUE,
                                milliseconds) != WAIT_TIMEOUT;
}

}  // namespace win
