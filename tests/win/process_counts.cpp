#include "tests/win/process_counts.h"

#include <winternl.h>

#include <algorithm>
#include <vector>

#include "tests/win/child_windows.h"
#include "tests/win/wine_deviations.h"

namespace process_counts {

namespace {

// The GDI handle table Wine keeps in each process's memory: one 24-byte
// entry per handle, 0x10000 entries, the entry's object type at byte 14
// and zero while the slot is free; the PEB points to it. Windows keeps a
// table at the same place in the PEB but in another layout; GetGuiResources
// answers there, so the table is read only where that is a stub.
constexpr size_t kGdiEntrySize = 24;
constexpr size_t kGdiEntryTypeOffset = 14;
constexpr size_t kGdiEntries = 0x10000;
#ifdef _WIN64
constexpr size_t kPebGdiTableOffset = 0xF8;
#else
constexpr size_t kPebGdiTableOffset = 0x94;
#endif

// The GDI handle table's place as the process's own PEB gives it; 0 where
// it gives none.
ULONG_PTR GdiTableOf(HANDLE process) {
  PROCESS_BASIC_INFORMATION basic{};
  if (NtQueryInformationProcess(process, ProcessBasicInformation, &basic,
                                sizeof basic, nullptr) != 0) {
    return 0;
  }
  ULONG_PTR table = 0;
  SIZE_T got = 0;
  if (!ReadProcessMemory(process,
                         reinterpret_cast<const char*>(basic.PebBaseAddress) +
                             kPebGdiTableOffset,
                         &table, sizeof table, &got) ||
      got != sizeof table) {
    return 0;
  }
  return table;
}

bool CountGdiInTable(HANDLE process, GdiObjects* counted) {
  const ULONG_PTR table = GdiTableOf(process);
  if (table == 0) return false;
  SIZE_T got = 0;
  // Read in slices: a slice that cannot be read ends the table.
  constexpr size_t kSliceEntries = 4096;
  std::vector<unsigned char> slice(kSliceEntries * kGdiEntrySize);
  int64_t total = 0;
  for (size_t first = 0; first < kGdiEntries; first += kSliceEntries) {
    if (!ReadProcessMemory(
            process,
            reinterpret_cast<const void*>(table + first * kGdiEntrySize),
            slice.data(), slice.size(), &got) ||
        got != slice.size()) {
      if (first == 0) return false;
      break;
    }
    for (size_t i = 0; i < kSliceEntries; ++i) {
      const int type = slice[i * kGdiEntrySize + kGdiEntryTypeOffset];
      if (type != 0) {
        ++counted->byType[type];
        ++total;
      }
    }
  }
  counted->total = total;
  counted->fromTable = true;
  return true;
}

struct WindowCount {
  DWORD pid;
  int64_t count;
};

BOOL CALLBACK CountTopLevel(HWND window, LPARAM counting) {
  auto* c = reinterpret_cast<WindowCount*>(counting);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (pid != c->pid) return TRUE;
  c->count +=
      1 + static_cast<int64_t>(child_windows::Descendants(window).size());
  return TRUE;
}

}  // namespace

bool ListKernelHandles(DWORD pid, std::vector<KernelHandle>* handles) {
  constexpr NTSTATUS kInfoLengthMismatch = static_cast<NTSTATUS>(0xC0000004L);
  std::vector<unsigned char> buffer(1 << 16);
  for (int attempt = 0; attempt < 16; ++attempt) {
    ULONG needed = 0;
    const NTSTATUS status =
        NtQuerySystemInformation(SystemHandleInformation, buffer.data(),
                                 static_cast<ULONG>(buffer.size()), &needed);
    if (status == kInfoLengthMismatch) {
      buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
      continue;
    }
    if (status != 0) return false;
    const auto* list =
        reinterpret_cast<const SYSTEM_HANDLE_INFORMATION*>(buffer.data());
    handles->clear();
    for (ULONG i = 0; i < list->Count; ++i) {
      const SYSTEM_HANDLE_ENTRY& entry = list->Handle[i];
      if (entry.OwnerPid == pid)
        handles->push_back({entry.HandleValue, entry.AccessMask});
    }
    return true;
  }
  return false;
}

GdiObjects CountGdiObjects(HANDLE process) {
  GdiObjects counted;
  const DWORD gdi = GetGuiResources(process, GR_GDIOBJECTS);
  if (gdi != 0) {
    counted.total = gdi;
  } else if (CountGdiInTable(process, &counted)) {
    win_test::kGdiObjectsFromTable.Use();
  }
  return counted;
}

bool GdiTableOutOfReach(HANDLE process) {
  BOOL wow64 = FALSE;
  return IsWow64Process(process, &wow64) && wow64 &&
         GetGuiResources(process, GR_GDIOBJECTS) == 0 &&
         GdiTableOf(process) == 0;
}

int64_t CountUserObjects(HANDLE process) {
  const DWORD user = GetGuiResources(process, GR_USEROBJECTS);
  // Not `? user : -1`: that -1 would become the DWORD 0xFFFFFFFF.
  return user != 0 ? static_cast<int64_t>(user) : -1;
}

int64_t CountUserObjectsOrWindows(HANDLE process, DWORD pid) {
  const int64_t user = CountUserObjects(process);
  if (user != -1) return user;
  win_test::kUserObjectsAsWindows.Use();
  return CountWindows(pid);
}

int64_t CountWindows(DWORD pid) {
  WindowCount counting{pid, 0};
  EnumWindows(&CountTopLevel, reinterpret_cast<LPARAM>(&counting));
  return counting.count;
}

int64_t CountKernelHandles(HANDLE process, DWORD pid) {
  DWORD handles = 0;
  if (GetProcessHandleCount(process, &handles) && handles != 0) return handles;
  std::vector<KernelHandle> listed;
  if (!ListKernelHandles(pid, &listed)) return -1;
  win_test::kHandlesFromSystemList.Use();
  return static_cast<int64_t>(listed.size());
}

int64_t CountCommittedPrivateBytes(HANDLE process) {
  int64_t total = 0;
  MEMORY_BASIC_INFORMATION info{};
  const char* at = nullptr;
  while (VirtualQueryEx(process, at, &info, sizeof info) == sizeof info) {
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

}  // namespace process_counts
