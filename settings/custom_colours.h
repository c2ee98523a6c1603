// The sixteen custom colours of the colour chooser: one table for the whole
// process, all white at start, shared by the choosers of the four display
// threads and kept until the program ends (never saved).
#pragma once

#include <windows.h>

#include <array>

namespace settings {

using CustomColours = std::array<COLORREF, 16>;

// A copy of the table, taken under its lock.
CustomColours LoadCustomColours();

// Folds back what one chooser did with the copy it was given: every entry
// that differs between `before` (the copy handed to the chooser) and
// `after` (the chooser's copy when it closed) replaces the table's entry.
// Entries the chooser left alone keep whatever another thread's chooser
// has put there meanwhile.
void MergeCustomColours(const CustomColours& before,
                        const CustomColours& after);

}  // namespace settings
