#include "app/program.h"

#include <iterator>
#include <memory>
#include <string>

#include "app/common_controls.h"
#include "app/display_thread.h"
#include "display/failure_report.h"
#include "display/time_unit.h"
#include "time/shared_target.h"
#include "time/target_file.h"
#include "win/file_error.h"
#include "win/message_box_warm_up.h"
#include "win/module.h"
#include "win/started_threads.h"
#include "win/unique_handle.h"

namespace {

// A restarted process gets this on its command line, and ignores it like
// every other argument.
constexpr wchar_t kRestartArgument[] = L"/restart";

}  // namespace

int RunProgram() {
  const std::wstring folder = win::ProgramFolder();
  // No window exists yet to own the report of a failed first write.
  const TargetRead read = ReadTargetFile(folder + L"T.dat");
  // The one target of the four display threads.
  const auto target = std::make_shared<SharedTarget>(read.target);
  if (read.error) {
    ShowSaveFailed(nullptr);
    ShowFileError(nullptr, *read.error);
  }

  InitCommonControls95();
  // The four threads may each show their first message box at the same
  // moment; what such a box needs is made ready here, while this is the
  // only thread.
  win::WarmUpMessageBoxes();

  // Restart only: no recovery callback, restart in every case offered.
  RegisterApplicationRestart(kRestartArgument, 0);

  // Each thread starts suspended so that the handle kept here is secured
  // before the thread can run and end; the handles stay valid until the
  // wait below is over, however early a thread ends.
  win::StartedThreads threads;
  for (const TimeUnit unit : kStartOrder) {
    threads.Start(DisplayThread::Create(unit, folder, target));
  }

  // A thread that could not be created, or that cannot be let run, counts
  // as not started, and the wait for all four then fails at once.
  if (threads.count() == std::size(kStartOrder)) threads.WaitForAll();
  return 0;
}
