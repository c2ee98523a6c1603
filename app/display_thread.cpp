#include "app/display_thread.h"

#include <process.h>

#include <memory>

#include "app/common_controls.h"
#include "display/display_window.h"
#include "settings/show_settings.h"
#include "time/now.h"
#include "time/target_file.h"

win::unique_handle DisplayThread::Create(TimeUnit unit,
                                         const std::wstring& programFolder,
                                         std::shared_ptr<SharedTarget> target) {
  auto thread =
      std::make_unique<DisplayThread>(unit, programFolder, std::move(target));
  const uintptr_t handle = _beginthreadex(nullptr, 0, &ThreadMain, thread.get(),
                                          CREATE_SUSPENDED, nullptr);
  if (handle == 0) return win::unique_handle();
  thread.release();  // the thread deletes its object when it ends
  return win::unique_handle(reinterpret_cast<HANDLE>(handle));
}

unsigned __stdcall DisplayThread::ThreadMain(void* param) {
  const std::unique_ptr<DisplayThread> thread(
      static_cast<DisplayThread*>(param));
  return thread->Run();
}

unsigned DisplayThread::Run() {
  InitCommonControls95();
  // The window belongs to this thread: made here, run here, gone before the
  // thread ends. Message boxes of this thread are owned by it. It counts
  // down to the target the four threads share, by the system clock. A
  // right-button press on it opens the settings dialog.
  const std::wstring targetPath = programFolder_ + kTargetFileName;
  SharedTarget& target = *target_;
  SystemClock clock;  // read on this thread only
  DisplayWindow window(
      unit_, programFolder_, target, [&clock] { return clock.Read(); },
      [&target, &targetPath](DisplayWindow& w) {
        settings::ShowSettings(w, target, targetPath);
      });
  window.DoModal(nullptr);
  return 0;
}
