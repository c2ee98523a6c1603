// What this process holds right now, counted from inside: live GDI objects,
// USER objects, kernel handles and committed private memory. Where Wine
// answers a count with a stub, the count is taken another way (see each
// field); a count that cannot be had at all is -1.
#pragma once

#include <cstdint>
#include <string>

namespace win_test {

struct ProcessCounts {
  // GetGuiResources; under Wine, where it answers 0, the used entries of
  // the GDI handle table Wine keeps in the process's own memory.
  int64_t gdiObjects = -1;
  // GetGuiResources; under Wine, where it answers 0, the windows of the
  // process (top-level and child), the USER objects a window leak leaves.
  int64_t userObjects = -1;
  // GetProcessHandleCount; under Wine, where it answers 0, the process's
  // entries in the system-wide handle list.
  int64_t handles = -1;
  // Committed private pages (heaps, stacks, images' writable copies),
  // summed over the address space with VirtualQuery.
  int64_t privateBytes = -1;
};

ProcessCounts CountThisProcess();

std::string Describe(const ProcessCounts& counts);

}  // namespace win_test
