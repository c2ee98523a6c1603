// What a display window's tick asks of the system, call by call, timed in
// process under Wine (or on Windows): the calls Horix's tick makes beside
// the floor's, where a WoW64 call costs more than a native one. Prints one
// line per call: nanoseconds a call (the median of five runs of many
// calls), and how often the tick makes it. Run it by hand, e.g.
//   bash scripts/wine-exec root build/win32/tests/bench/tick_calls_bench.exe
// Figures only; it never fails on them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "time/local_clock.h"
#include "time/now.h"
#include "time/remaining.h"
#include "time/shared_target.h"
#include "time/tick_schedule.h"

namespace {

double NowNanoseconds() {
  static LARGE_INTEGER frequency = [] {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return f;
  }();
  LARGE_INTEGER counter;
  QueryPerformanceCounter(&counter);
  return 1e9 * static_cast<double>(counter.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// Nanoseconds a call of `call`: the median of five runs of `count` calls.
template <typename Call>
double NanosecondsPerCall(int count, Call&& call) {
  std::vector<double> runs;
  for (int run = 0; run < 5; ++run) {
    const double start = NowNanoseconds();
    for (int i = 0; i < count; ++i) call();
    runs.push_back((NowNanoseconds() - start) / count);
  }
  std::sort(runs.begin(), runs.end());
  return runs[2];
}

void Print(const char* call, const char* when, double ns) {
  std::printf("| %s | %.0f | %s |\n", call, ns, when);
}

volatile LONG64 g_sink;

}  // namespace

int main() {
  const HWND window =
      CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                      nullptr, GetModuleHandleW(nullptr), nullptr);
  SharedTarget target(FromParts(2030, 1, 1, 0, 0, 0));
  SystemClock clock;
  const TargetTime now = Now();

  std::printf("| Call | ns a call | On a tick whose number is unchanged |\n");
  std::printf("|---|---|---|\n");
  Print("GetSystemTimeAsFileTime", "both programs, once",
        NanosecondsPerCall(200000, [] {
          FILETIME t;
          GetSystemTimeAsFileTime(&t);
          g_sink = t.dwLowDateTime;
        }));
  Print("FileTimeToLocalFileTime", "Horix before: once (in Now)",
        NanosecondsPerCall(20000, [] {
          FILETIME utc{0x12345678, 0x01D9ABCD};
          FILETIME local;
          FileTimeToLocalFileTime(&utc, &local);
          g_sink = local.dwLowDateTime;
        }));
  Print("Now (the clock, the conversion, the calendar)", "Horix before: once",
        NanosecondsPerCall(20000,
                           [] { g_sink = Now().status == DateStatus::Valid; }));
  Print(
      "SystemClock::Read (the conversion once a second)", "Horix now: once",
      NanosecondsPerCall(200000, [&] { g_sink = clock.Read().milliseconds; }));
  Print("TickTimerToSet", "Horix now: once", NanosecondsPerCall(200000, [&] {
          g_sink = TickTimerToSet(g_sink + 1749975630002, kTickMilliseconds)
                       .value_or(0);
        }));
  Print("SharedTarget::Load (slim reader/writer lock, shared)", "Horix: once",
        NanosecondsPerCall(200000, [&] {
          g_sink = target.Load().status == DateStatus::Valid;
        }));
  Print("ComputeRemaining", "Horix: once", NanosecondsPerCall(200000, [&] {
          g_sink = ComputeRemaining(target.Load(), now).seconds;
        }));
  Print("DefWindowProcW(WM_TIMER): the message passed on", "Horix: once",
        NanosecondsPerCall(
            20000, [&] { g_sink = DefWindowProcW(window, WM_TIMER, 1, 0); }));
  Print("SetTimer, replacing the window's timer",
        "Horix now: only off its mark", NanosecondsPerCall(5000, [&] {
          g_sink = SetTimer(window, 1, 100, nullptr);
        }));
  Print("PeekMessageW on an empty queue, for scale",
        "both: the loop's own calls", NanosecondsPerCall(20000, [] {
          MSG msg;
          g_sink = PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);
        }));
  KillTimer(window, 1);
  DestroyWindow(window);
  return 0;
}
