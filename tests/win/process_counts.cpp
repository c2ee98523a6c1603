#include "tests/win/process_counts.h"

#include <windows.h>

#include <winternl.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace win_test {

namespace {

// The GDI handle table Wine keeps in each process's memory: one 24-byte
// entry per handle, 0x10000 entries, the entry's object type at byte 14
// and zero while the slot is free; the PEB points to it.
constexpr size_t kGdiEntrySize = 24;
constexpr size_t kGdiEntryTypeOffset = 14;
constexpr size_t kGdiEntries = 0x10000;
#ifdef _WIN64
constexpr size_t kPebGdiTableOffset = 0xF8;
#else
constexpr size_t kPebGdiTableOffset = 0x94;
#endif

int64_t CountGdiFromTable() {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(GetCurrentProcess(), ProcessBasicInformation,
                                &basic, sizeof basic, nullptr) != 0) {
    return -1;
  }
  const auto* peb =
      reinterpret_cast<const unsigned char*>(basic.PebBaseAddress);
  const auto table =
      *reinterpret_cast<const unsigned char* const*>(peb + kPebGdiTableOffset);
  if (!table) return -1;
  // Read through ReadProcessMemory: a part of the table that is not mapped
  // ends it rather than faulting.
  std::vector<unsigned char> slice(4096 * kGdiEntrySize);
  int64_t total = 0;
  for (size_t first = 0; first < kGdiEntries; first += 4096) {
    SIZE_T got = 0;
    if (!ReadProcessMemory(GetCurrentProcess(), table + first * kGdiEntrySize,
                           slice.data(), slice.size(), &got) ||
        got != slice.size()) {
      if (first == 0) return -1;
      break;
    }
    for (size_t i = 0; i < 4096; ++i) {
      if (slice[i * kGdiEntrySize + kGdiEntryTypeOffset] != 0) ++total;
    }
  }
  return total;
}

int64_t CountHandlesFromSystemList() {
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  const DWORD pid = GetCurrentProcessId();
  std::vector<unsigned char> buffer(1 << 16);
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(buffer.size() * 2 > needed + 4096 ? buffer.size() * 2
                                                      : needed + 4096);
      continue;
    }
    if (status != 0) return -1;
    const auto* list =
        reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    int64_t count = 0;
    for (ULONG i = 0; i < list->Count; ++i) {
      if (list->Handle[i].OwnerPid == pid) ++count;
    }
    return count;
  }
  return -1;
}

BOOL CALLBACK CountChild(HWND, LPARAM count) {
  ++*reinterpret_cast<int64_t*>(count);
  return TRUE;
}

BOOL CALLBACK CountTopLevel(HWND hwnd, LPARAM count) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  if (pid != GetCurrentProcessId()) return TRUE;
  ++*reinterpret_cast<int64_t*>(count);
  EnumChildWindows(hwnd, &CountChild, count);
  return TRUE;
}

int64_t CountWindows() {
  int64_t count = 0;
  EnumWindows(&CountTopLevel, reinterpret_cast<LPARAM>(&count));
  return count;
}

int64_t CommittedPrivateBytes() {
  int64_t total = 0;
  MEMORY_BASIC_INFORMATION info{};
  const char* at = nullptr;
  while (VirtualQuery(at, &info, sizeof info) == sizeof info) {
    if (info.State == MEM_COMMIT && info.Type == MEM_PRIVATE) {
      total += static_cast<int64_t>(info.RegionSize);
    }
    const char* next =
        static_cast<const char*>(info.BaseAddress) + info.RegionSize;
    if (next <= at) break;
    at = next;
  }
  return total;
}

}  // namespace

ProcessCounts CountThisProcess() {
  ProcessCounts counts;
  const DWORD gdi = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
  counts.gdiObjects = gdi != 0 ? gdi : CountGdiFromTable();
  const DWORD user = GetGuiResources(GetCurrentProcess(), GR_USEROBJECTS);
  counts.userObjects = user != 0 ? user : CountWindows();
  DWORD handles = 0;
  counts.handles =
      GetProcessHandleCount(GetCurrentProcess(), &handles) && handles != 0
          ? handles
          : CountHandlesFromSystemList();
  counts.privateBytes = CommittedPrivateBytes();
  return counts;
}

std::string Describe(const ProcessCounts& counts) {
  return "GDI objects " + std::to_string(counts.gdiObjects) +
         ", USER objects " + std::to_string(counts.userObjects) + ", handles " +
         std::to_string(counts.handles) + ", private memory " +
         std::to_string(counts.privateBytes / 1024) + " KiB";
}

void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds) {
  std::printf("after %d %s: %s\nafter %d %s: %s\n", warmRounds, rounds,
              Describe(warm).c_str(), allRounds, rounds,
              Describe(last).c_str());
  auto expectNear = [&](const char* what, int64_t before, int64_t after,
                        int64_t slack) {
    if (before == -1 || after == -1) {
      std::printf("%s: not counted here\n", what);
      return;
    }
    EXPECT_LE(after - before, slack)
        << what << ": " << before << " after " << warmRounds << " " << rounds
        << ", " << after << " after " << allRounds;
  };
  expectNear("GDI objects", warm.gdiObjects, last.gdiObjects, kObjectSlack);
  expectNear("USER objects", warm.userObjects, last.userObjects, kObjectSlack);
  expectNear("handles", warm.handles, last.handles, kObjectSlack);
  expectNear("private memory", warm.privateBytes, last.privateBytes,
             kMemorySlack);
}

}  // namespace win_test
