#include "tests/win/child_windows.h"

#include "tests/win/wine_deviations.h"

namespace child_windows {

namespace {

// More windows than any program of the tests makes: a walk that meets a
// window list changing under it (a window moving in Z order while it is
// walked) ends here at the latest.
constexpr size_t kMostChildren = 4096;

void Collect(HWND parent, std::vector<HWND>* windows, int depth) {
  for (HWND child : Children(parent)) {
    if (windows->size() >= kMostChildren) return;
    windows->push_back(child);
    if (depth < 16) Collect(child, windows, depth + 1);
  }
}

}  // namespace

std::vector<HWND> Children(HWND parent) {
  win_test::kChildWalkByHand.Use();
  std::vector<HWND> children;
  for (HWND child = GetWindow(parent, GW_CHILD);
       child && children.size() < kMostChildren;
       child = GetWindow(child, GW_HWNDNEXT)) {
    children.push_back(child);
  }
  return children;
}

std::vector<HWND> Descendants(HWND parent) {
  std::vector<HWND> windows;
  Collect(parent, &windows, 0);
  return windows;
}

HWND WithId(HWND parent, int id) {
  for (HWND child : Children(parent)) {
    if (GetDlgCtrlID(child) == id) return child;
  }
  return nullptr;
}

}  // namespace child_windows
