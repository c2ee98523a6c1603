#include "win/started_threads.h"

namespace win {

bool StartedThreads::Start(unique_handle suspended) {
  if (!suspended) return false;
  if (ResumeThread(suspended.get()) == static_cast<DWORD>(-1)) return false;
  threads_.push_back(std::move(suspended));
  return true;
}

void StartedThreads::WaitForAll() const {
  if (threads_.empty()) return;
  std::vector<HANDLE> handles;
  for (const unique_handle& thread : threads_) handles.push_back(thread.get());
  WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(),
                         TRUE, INFINITE);
}

}  // namespace win
