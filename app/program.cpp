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

// How often a target that stands in for an unreadable T.dat looks at the
// file again.
constexpr DWORD kRereadMilliseconds = 1000;

}  // namespace

int RunProgram() {
  const std::wstring folder = win::ProgramFolder();
  const std::wstring targetPath = folder + kTargetFileName;
  // No window exists yet to own the report of a failed first write.
  const TargetRead read = ReadTargetFile(targetPath);
  // The one target of the four display threads.
  const auto target = std::make_shared<SharedTarget>(read.target, read.unread);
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
  if (threads.count() != std::size(kStartOrder)) return 0;
  // While the target stands in for a T.dat another program holds, the file
  // is read again now and then, and its target counts from the first read
  // that succeeds.
  bool standsIn = read.unread;
  while (standsIn && !threads.WaitForAll(kRereadMilliseconds)) {
    standsIn = ReadTargetAgain(*target, targetPath);
  }
  threads.WaitForAll();
  return 0;
}
