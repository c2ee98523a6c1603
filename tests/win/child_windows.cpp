#include "tests/win/child_windows.h"

namespace child_windows {

namespace {

// More windows than any program of the tests makes: a walk that meets a
// window list changing under it (a window moving in Z order while it is
// walked) ends here at the latest.
constexpr int kMostChildren = 4096;

void Collect(HWND parent, std::vector<HWND>* windows, int depth) {
  int walked = 0;
  for (HWND child = GetWindow(parent, GW_CHILD);
       child && walked < kMostChildren && windows->size() < kMostChildren;
       child = GetWindow(child, GW_HWNDNEXT), ++walked) {
    windows->push_back(child);
    if (depth < 16) Collect(child, windows, depth + 1);
  }
}

}  // namespace

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> windows;
  Collect(parent, &windows, 0);
  return windows;
}

HWND WithId(HWND parent, int id) {
  int walked = 0;
  for (HWND child = GetWindow(parent, GW_CHILD);
       child && walked < kMostChildren;
       child = GetWindow(child, GW_HWNDNEXT), ++walked) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

}  // namespace child_windows
