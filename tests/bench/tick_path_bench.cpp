// What a display window does on each 100 ms tick while its number stays
// the same: read the clock (SystemClock: the count, and the local time of
// its second, converted once a second), see whether the tick's timer is in
// step, copy the shared target, compute the time left, compare its own
// component with the one last drawn. Measured apart: Now() (the clock and
// the local-time conversion on every call), SystemClock's reading, the
// schedule, and FormatValue, which runs only when the number has changed. Four
// windows tick ten times a second each, so the whole path runs about forty
// times a second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "time/now.h"
#include "time/remaining.h"
#include "time/shared_target.h"
#include "time/target_time.h"
#include "time/tick_schedule.h"

namespace {

// 2024-01-04 00:00:00 and 2024-01-01 12:34:56: 2 days 11:25:04 left.
const TargetTime kTarget = FromParts(2024, 1, 4, 0, 0, 0);
const TargetTime kNow = FromParts(2024, 1, 1, 12, 34, 56);

// The one target the benchmark's threads share, as the four windows do.
SharedTarget g_target;

// The unchanged-number tick with a fixed now: the lock, the copy, the
// arithmetic and the comparison. Threads(4): the four windows contending
// for the target's lock.
void BM_TickUnchanged(benchmark::State& state) {
  if (state.thread_index() == 0) g_target.Store(kTarget);
  const int32_t lastDrawn = ComputeRemaining(kTarget, kNow).hours;
  int64_t redraws = 0;
  for (auto _ : state) {
    const TargetTime target = g_target.Load();
    const RemainingParts left = ComputeRemaining(target, kNow);
    redraws += left.hours != lastDrawn;
    benchmark::DoNotOptimize(redraws);
  }
  if (redraws != 0) state.SkipWithError("the number changed");
}
BENCHMARK(BM_TickUnchanged)->Threads(1)->Threads(4);

// The same tick as the window runs it, with the clock read.
void BM_TickWithClock(benchmark::State& state) {
  if (state.thread_index() == 0) g_target.Store(kTarget);
  SystemClock clock;
  int32_t lastDrawn = 0;
  int32_t period = kTickMilliseconds;
  for (auto _ : state) {
    const ClockReading reading = clock.Read();
    if (const auto set = TickTimerToSet(reading.milliseconds, period)) {
      period = *set;
    }
    const TargetTime target = g_target.Load();
    const RemainingParts left = ComputeRemaining(target, reading.local);
    if (left.hours != lastDrawn) lastDrawn = left.hours;
    benchmark::DoNotOptimize(lastDrawn);
    benchmark::DoNotOptimize(period);
  }
}
BENCHMARK(BM_TickWithClock);

void BM_ComputeRemaining(benchmark::State& state) {
  TargetTime target = kTarget;
  TargetTime now = kNow;
  for (auto _ : state) {
    benchmark::DoNotOptimize(target);
    benchmark::DoNotOptimize(now);
    benchmark::DoNotOptimize(ComputeRemaining(target, now));
  }
}
BENCHMARK(BM_ComputeRemaining);

void BM_LoadSharedTarget(benchmark::State& state) {
  g_target.Store(kTarget);
  for (auto _ : state) benchmark::DoNotOptimize(g_target.Load());
}
BENCHMARK(BM_LoadSharedTarget);

void BM_Now(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Now());
}
BENCHMARK(BM_Now);

// The reading a tick takes: the local-time conversion only when the second
// changed.
void BM_SystemClockRead(benchmark::State& state) {
  SystemClock clock;
  for (auto _ : state) benchmark::DoNotOptimize(clock.Read());
}
BENCHMARK(BM_SystemClockRead);

void BM_TickTimerToSet(benchmark::State& state) {
  int64_t reading = 1749975630002;
  int32_t period = kTickMilliseconds;
  for (auto _ : state) {
    benchmark::DoNotOptimize(reading);
    benchmark::DoNotOptimize(TickTimerToSet(reading, period));
  }
}
BENCHMARK(BM_TickTimerToSet);

// Runs only when a number changes: once a second for the seconds window.
void BM_FormatValue(benchmark::State& state) {
  const int32_t value = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    std::wstring text = FormatValue(value);
    benchmark::DoNotOptimize(text.data());
  }
}
BENCHMARK(BM_FormatValue)->Arg(7)->Arg(-12)->Arg(2913173)->Arg(-702726);

}  // namespace

BENCHMARK_MAIN();
