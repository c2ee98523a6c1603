#include "tests/e2e/probe/window_info.h"

#include "tests/e2e/probe/json.h"

namespace probe {

namespace {

std::string RectJson(const RECT& r) {
  return JsonArray({std::to_string(r.left), std::to_string(r.top),
                    std::to_string(r.right), std::to_string(r.bottom)});
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
  return TRUE;
}

// The client rectangle in screen coordinates.
RECT ClientRectOnScreen(HWND window) {
  RECT client{};
  GetClientRect(window, &client);
  POINT origin{0, 0};
  ClientToScreen(window, &origin);
  OffsetRect(&client, origin.x, origin.y);
  return client;
}

std::string LayeredJson(HWND window) {
  COLORREF key = 0;
  BYTE alpha = 0;
  DWORD flags = 0;
  if (!GetLayeredWindowAttributes(window, &key, &alpha, &flags)) return "null";
  return JsonObject()
      .Int("key", key)
      .Int("alpha", alpha)
      .Int("flags", flags)
      .str();
}

// Wine keeps the id of the X window that shows a top-level window in a
// window property; the tests compare it with the X input focus. 0 where
// there is none (not under Wine, or a window never shown).
int64_t X11Window(HWND window) {
  return static_cast<int64_t>(reinterpret_cast<uintptr_t>(
      GetPropW(window, L"__wine_x11_whole_window")));
}

}  // namespace

int64_t HandleNumber(HWND window) {
  return static_cast<int64_t>(reinterpret_cast<intptr_t>(window));
}

HWND WindowFromNumber(int64_t number) {
  return reinterpret_cast<HWND>(static_cast<intptr_t>(number));
}

std::vector<HWND> TopLevelWindows() {
  std::vector<HWND> windows;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

std::wstring WindowText(HWND window) {
  wchar_t buffer[1024];
  // InternalGetWindowText reads the stored text; it sends no WM_GETTEXT, so
  // a window whose thread sits in a modal loop or has hung still answers.
  const int n = InternalGetWindowText(window, buffer, 1024);
  return std::wstring(buffer, n > 0 ? n : 0);
}

std::wstring ClassOf(HWND window) {
  wchar_t buffer[256];
  const int n = GetClassNameW(window, buffer, 256);
  return std::wstring(buffer, n > 0 ? n : 0);
}

std::string DescribeWindow(HWND window) {
  DWORD pid = 0;
  const DWORD tid = GetWindowThreadProcessId(window, &pid);
  RECT rect{};
  GetWindowRect(window, &rect);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG exStyle = GetWindowLongW(window, GWL_EXSTYLE);
  return JsonObject()
      .Int("hwnd", HandleNumber(window))
      .Int("pid", pid)
      .Int("tid", tid)
      .Str("class", ClassOf(window))
      .Str("caption", WindowText(window))
      .Raw("rect", RectJson(rect))
      .Raw("client", RectJson(ClientRectOnScreen(window)))
      .Bool("visible", IsWindowVisible(window) != FALSE)
      .Bool("enabled", IsWindowEnabled(window) != FALSE)
      .Bool("minimised", IsIconic(window) != FALSE)
      .Bool("topmost", (exStyle & WS_EX_TOPMOST) != 0)
      .Int("style", static_cast<DWORD>(style))
      .Int("exstyle", static_cast<DWORD>(exStyle))
      .Raw("layered", LayeredJson(window))
      .Int("owner", HandleNumber(GetWindow(window, GW_OWNER)))
      .Int("parent", HandleNumber(GetAncestor(window, GA_PARENT)))
      .Int("x11", X11Window(window))
      .str();
}

std::string DescribeControl(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  return JsonObject()
      .Int("hwnd", HandleNumber(control))
      .Int("id", GetDlgCtrlID(control))
      .Str("class", ClassOf(control))
      .Str("text", WindowText(control))
      .Raw("rect", RectJson(rect))
      .Int("style", static_cast<DWORD>(GetWindowLongW(control, GWL_STYLE)))
      .Bool("visible", IsWindowVisible(control) != FALSE)
      .Bool("enabled", IsWindowEnabled(control) != FALSE)
      .str();
}

}  // namespace probe
