#include "tests/win/leak_policy.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "tests/win/process_counts.h"

namespace win_test {

ProcessCounts CountThisProcess() {
  const HANDLE self = GetCurrentProcess();
  ProcessCounts counts;
  counts.gdiObjects = process_counts::CountGdiObjects(self).total;
  counts.userObjects =
      process_counts::CountUserObjectsOrWindows(self, GetCurrentProcessId());
  counts.handles =
      process_counts::CountKernelHandles(self, GetCurrentProcessId());
  counts.privateBytes = process_counts::CountCommittedPrivateBytes(self);
  return counts;
}

std::string Describe(const ProcessCounts& counts) {
  return "GDI objects " + std::to_string(counts.gdiObjects) +
         ", USER objects " + std::to_string(counts.userObjects) + ", handles " +
         std::to_string(counts.handles) + ", private memory " +
         std::to_string(counts.privateBytes / 1024) + " KiB";
}

namespace {

// What ExpectFlat compares of one count's samples: the lowest of an object
// count, the median of the memory; -1 when a sample has none.
int64_t Compared(const std::vector<ProcessCounts>& samples,
                 int64_t ProcessCounts::*count) {
  std::vector<int64_t> values;
  for (const ProcessCounts& s : samples) {
    if (s.*count == -1) return -1;
    values.push_back(s.*count);
  }
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  return count == &ProcessCounts::privateBytes ? values[values.size() / 2]
                                               : values.front();
}

}  // namespace

void ExpectFlat(const std::vector<ProcessCounts>& warmSamples, int warmRounds,
                const std::vector<ProcessCounts>& lastSamples, int allRounds,
                const char* rounds, const std::vector<Allowance>& allowances,
                const char* file, int line) {
  ProcessCounts warm;
  ProcessCounts last;
  struct Count {
    const char* what;
    int64_t ProcessCounts::*count;
    int64_t CountGrowth::*allowed;
  };
  const Count counts[] = {
      {"GDI objects", &ProcessCounts::gdiObjects, &CountGrowth::gdiObjects},
      {"USER objects", &ProcessCounts::userObjects, &CountGrowth::userObjects},
      {"handles", &ProcessCounts::handles, &CountGrowth::handles},
      {"private memory", &ProcessCounts::privateBytes,
       &CountGrowth::privateBytes},
  };
  for (const Count& c : counts) {
    warm.*c.count = Compared(warmSamples, c.count);
    last.*c.count = Compared(lastSamples, c.count);
  }
  std::printf("after %d %s: %s\nafter %d %s: %s\n", warmRounds, rounds,
              Describe(warm).c_str(), allRounds, rounds,
              Describe(last).c_str());
  testing::Test::RecordProperty("after_warm_up", Describe(warm));
  testing::Test::RecordProperty("after_all", Describe(last));
  for (const Count& c : counts) {
    const int64_t before = warm.*c.count;
    const int64_t after = last.*c.count;
    if (before == -1 || after == -1) {
      if (c.count == &ProcessCounts::gdiObjects &&
          process_counts::GdiTableOutOfReach(GetCurrentProcess())) {
        kGdiTableOutOfReach.Use(1, file, line);
        std::printf("%s: not counted in this process (Wine deviation %s)\n",
                    c.what, kGdiTableOutOfReach.name);
        continue;
      }
      ADD_FAILURE_AT(file, line)
          << c.what << " could not be counted (" << before << " after "
          << warmRounds << " " << rounds << ", " << after << " after "
          << allRounds
          << "), and no Wine deviation of tests/win/wine_deviations.h says "
             "that this machine cannot count them";
      continue;
    }
    const int64_t growth = after - before;
    int64_t allowed = 0;
    std::string by;
    for (const Allowance& a : allowances) {
      if (a.most.*c.allowed == 0) continue;
      allowed += a.most.*c.allowed;
      by += std::string(by.empty() ? " by " : ", ") + a.deviation->name;
    }
    if (growth > allowed) {
      ADD_FAILURE_AT(file, line)
          << c.what << " grew: " << before << " after " << warmRounds << " "
          << rounds << ", " << after << " after " << allRounds << " (+"
          << growth << ", allowed " << allowed << by << ")";
      continue;
    }
    if (growth <= 0) continue;
    // Those it took, in their order, to cover the growth.
    int64_t covered = 0;
    for (const Allowance& a : allowances) {
      if (a.most.*c.allowed == 0) continue;
      a.deviation->Use(1, file, line);
      covered += a.most.*c.allowed;
      if (covered >= growth) break;
    }
    std::printf("%s: +%lld, within the %lld allowed%s\n", c.what,
                static_cast<long long>(growth), static_cast<long long>(allowed),
                by.c_str());
  }
}

void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds,
                const std::vector<Allowance>& allowances, const char* file,
                int line) {
  ExpectFlat(std::vector<ProcessCounts>{warm}, warmRounds,
             std::vector<ProcessCounts>{last}, allRounds, rounds, allowances,
             file, line);
}

}  // namespace win_test
