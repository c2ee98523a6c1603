#include "settings/custom_colours.h"

namespace settings {

namespace {

// A chooser edits its own copy while it is open, so the lock is held only
// for a copy in and a merge out, never while a dialog is shown.
SRWLOCK g_lock = SRWLOCK_INIT;

CustomColours MakeWhiteTable() {
  CustomColours table;
  table.fill(RGB(255, 255, 255));
  return table;
}

CustomColours g_table = MakeWhiteTable();

}  // namespace

CustomColours LoadCustomColours() {
  AcquireSRWLockShared(&g_lock);
  const CustomColours copy = g_table;
  ReleaseSRWLockShared(&g_lock);
  return copy;
}

void MergeCustomColours(const CustomColours& before,
                        const CustomColours& after) {
  AcquireSRWLockExclusive(&g_lock);
  for (size_t i = 0; i < g_table.size(); ++i) {
    if (after[i] != before[i]) g_table[i] = after[i];
  }
  ReleaseSRWLockExclusive(&g_lock);
}

}  // namespace settings
