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

// What may move between the end of a warm-up and the end of a long run
// without a leak: the system's own caches (fonts, the heap's free lists)
// settle within a few objects and pages. One object lost per round would
// be hundreds or thousands.
constexpr int64_t kObjectSlack = 8;
constexpr int64_t kMemorySlack = 1 << 20;

// Prints both counts and expects every count of `last` within the slack of
// `warm`. `rounds` names what was repeated ("renders", "cycles"); a count
// this system gives no way to take (Wine's GDI table is where a 64-bit
// Wine puts it; a WoW64 process may not see it) is left out, with a line
// that says so.
void ExpectFlat(const ProcessCounts& warm, int warmRounds,
                const ProcessCounts& last, int allRounds, const char* rounds);

}  // namespace win_test
