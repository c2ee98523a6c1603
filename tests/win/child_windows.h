// The children of a window that another thread, or another process, may be
// destroying at that moment, walked so that the walk always ends.
//
// Under Wine, EnumChildWindows and GetDlgItem take the parent's first child
// and then ask the Wine server for the list of that child's siblings. A
// child whose window is being destroyed is first unlinked from its parent
// (moved to the parent's list of unlinked windows) and only later freed;
// taken as the first child just before, it makes the server walk that other
// list, which never comes back to the parent's children: the server loops
// for ever, and every program of the prefix waits for it. (Seen under Wine
// 10: the probe reading the text of a message box while the box closed.) A
// walk from child to child, each step a question of its own, stops at such
// a child instead: the server answers "no next sibling" for it.
#pragma once

#include <windows.h>

#include <vector>

namespace child_windows {

// The windows directly under `parent`, in Z order.
std::vector<HWND> Children(HWND parent);

// Every window under `parent`, its children's children included, depth
// first in Z order, as EnumChildWindows lists them.
std::vector<HWND> Descendants(HWND parent);

// The child of `parent` whose control id is `id`, as GetDlgItem finds it;
// nullptr when there is none.
HWND WithId(HWND parent, int id);

}  // namespace child_windows
