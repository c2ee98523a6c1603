// What this process holds (ProcessCounts), and the leak verdict of the
// soaks on it (ExpectFlat), whose only slack is what a Wine deviation of
// tests/win/wine_deviations.h allows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tests/win/wine_deviations.h"

namespace win_test {

// What this process holds right now, counted from inside through
// tests/win/process_counts (as probe.exe counts another process): live GDI
// objects, USER objects (under Wine, where GetGuiResources answers 0, the
// windows of the process), kernel handles and committed private memory; a
// count that cannot be had is -1.
struct ProcessCounts {
  int64_t gdiObjects = -1;
  int64_t userObjects = -1;
  int64_t handles = -1;
  int64_t privateBytes = -1;
};
ProcessCounts CountThisProcess();
std::string Describe(const ProcessCounts& counts);

// How much a Wine deviation (tests/win/wine_deviations.h) lets each count
// grow over the rounds of a soak.
struct CountGrowth {
  int64_t gdiObjects = 0;
  int64_t userObjects = 0;
  int64_t handles = 0;
  int64_t privateBytes = 0;
};
struct Allowance {
  const WineDeviation* deviation;
  CountGrowth most;
};

// The leak verdict of the soaks, on the rules of the end-to-end tests'
// (tests/e2e/harness/leaks.py): no count may grow from the samples `warm`
// (taken up to the end of the warm-up) to the samples `last` (taken up to
// the end), but by what `allowances` grant. Object counts compare the
// lowest sample of each side, private memory the medians. Prints and
// records both (test properties after_warm_up and after_all); `rounds`
// names what was repeated ("renders", "cycles"). A deviation is noted as
// used, at the case that called (`file`, `line`), only where the growth
// needed it (those it took, in their order, to cover the growth). A count that
// cannot be had (-1) fails, unless a deviation of the registry says this
// machine cannot give it (gdi_table_out_of_reach); it is left out then, with a
// line naming it.
void ExpectFlat(const std::vector<ProcessCounts>& warm, int warmRounds,
                const std::vector<ProcessCounts>& last, int allRounds,
                const char* rounds,
                const std::vector<Allowance>& allowances = {},
                const char* file = __builtin_FILE(),
                int line = __builtin_LINE());
// The same with one sample each.
void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds,
                const std::vector<Allowance>& allowances = {},
                const char* file = __builtin_FILE(),
                int line = __builtin_LINE());

}  // namespace win_test
