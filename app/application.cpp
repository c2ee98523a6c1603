#include "app/application.h"

#include <array>
#include <string>

#include "app/common_controls.h"
#include "app/display_thread.h"
#include "display/time_unit.h"
#include "time/target_file.h"
#include "win/file_error.h"
#include "win/module.h"
#include "win/unique_handle.h"

CHorixApp theApp;

namespace {

// A restarted process gets this on its command line, and ignores it like
// every other argument.
constexpr wchar_t kRestartArgument[] = L"/restart";

}  // namespace

BOOL CHorixApp::InitInstance() {
  const std::wstring folder = win::ProgramFolder();
  // No window exists yet to own the report of a failed first write.
  if (const auto error = ReadTargetFile(folder + L"T.dat")) {
    win::ReportSaveFailed(nullptr, *error);
  }

  InitCommonControls95();

  // Restart only: no recovery callback, restart in every case offered.
  RegisterApplicationRestart(kRestartArgument, 0);

  // Each thread starts suspended so that the handle kept here is secured
  // before the thread can run and end; the handles stay valid until the
  // wait below is over, however early a thread ends.
  std::array<win::unique_handle, 4> threads;
  std::array<HANDLE, 4> waitable{};
  size_t started = 0;
  for (size_t i = 0; i < std::size(kStartOrder); ++i) {
    win::unique_handle thread = CMyThread::Create(kStartOrder[i], folder);
    if (!thread) continue;
    ResumeThread(thread.get());
    waitable[started++] = thread.get();
    threads[i] = std::move(thread);
  }

  // A thread that could not be created has no handle, and the wait for
  // all four then fails at once.
  if (started == std::size(kStartOrder)) {
    WaitForMultipleObjects(static_cast<DWORD>(started), waitable.data(), TRUE,
                           INFINITE);
  }
  return FALSE;
}
