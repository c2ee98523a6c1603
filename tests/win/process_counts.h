// What a process holds, counted the one way that the soaks (tests/win, of
// their own process) and probe.exe (tests/e2e/probe, of any process) share:
// live GDI objects, USER objects, windows, kernel handles and committed
// private memory. Where Wine answers a count with a stub (0), the count is
// taken another way, as each function says; a count that cannot be had at
// all is -1.
#pragma once

#include <windows.h>

#include <cstdint>
#include <map>
#include <vector>

namespace process_counts {

// Live GDI objects: GetGuiResources; where it answers 0 (Wine), the used
// entries of the GDI handle table that Wine keeps in the process's own
// memory, then also by object type. `process` needs query and read rights
// (PROCESS_QUERY_INFORMATION, PROCESS_VM_READ).
struct GdiObjects {
  int64_t total = -1;
  bool fromTable = false;         // counted in Wine's handle table
  std::map<int, int64_t> byType;  // only when counted in the table
};
GdiObjects CountGdiObjects(HANDLE process);
// Whether the GDI objects of `process` cannot be counted at all: a 32-bit
// process under WoW64 whose GetGuiResources answers 0 and whose own PEB
// points to no GDI handle table (Wine 10 keeps it in the 64-bit part).
bool GdiTableOutOfReach(HANDLE process);

// GetGuiResources' USER objects; -1 where it answers 0, as Wine does.
int64_t CountUserObjects(HANDLE process);

// The windows of process `pid`: its top-level windows and every window
// under them (the USER objects a window leak leaves).
int64_t CountWindows(DWORD pid);

// USER objects: CountUserObjects; where it answers -1 (Wine), the windows
// of process `pid` stand in for them.
int64_t CountUserObjectsOrWindows(HANDLE process, DWORD pid);

// One entry of the system-wide handle list: the handle's value in its
// process, and the access it grants.
struct KernelHandle {
  USHORT value;
  ACCESS_MASK access;
};
// The kernel handles process `pid` holds, from the system-wide handle list;
// false when the list cannot be had.
bool ListKernelHandles(DWORD pid, std::vector<KernelHandle>* handles);

// Kernel handles: GetProcessHandleCount; where it answers 0 (Wine), the
// process's entries in the system-wide handle list.
int64_t CountKernelHandles(HANDLE process, DWORD pid);

// Committed private pages (heaps, stacks, images' writable copies), summed
// over the address space.
int64_t CountCommittedPrivateBytes(HANDLE process);

}  // namespace process_counts
