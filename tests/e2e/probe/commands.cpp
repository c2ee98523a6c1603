/*
 * Answers one probe request: the first word picks a branch, the other words are parsed as numbers
 * up front, and the branch returns a JSON string. Most branches check how many arguments came
 * before they use them, and those that take a window check that it exists. Anything that matches
 * no branch falls through to the error at the end. The only state kept between calls is the
 * backdrop, so its open, clicks and close commands work together only within one running process.
 */
#include "tests/e2e/probe/commands.h"

#include <windows.h>

#include <cwchar>

#include "tests/e2e/probe/backdrop.h"
#include "tests/e2e/probe/json.h"
#include "tests/e2e/probe/picker.h"
#include "tests/e2e/probe/process_info.h"
#include "tests/e2e/probe/text_image.h"
#include "tests/e2e/probe/window_info.h"
#include "tests/win/child_windows.h"

namespace probe {

namespace {

std::string Error(const std::wstring& text) {
  return JsonObject().Str("error", text).str();
}

// Base 0 accepts decimal, 0x hexadecimal and leading-zero octal, so "0x1F" gives 31 and "010"
// gives 8. The whole word must be used up: "12a" is refused, although *value already holds 12 by
// then.
bool ParseNumber(const std::wstring& word, int64_t* value) {
  if (word.empty()) return false;
  wchar_t* end = nullptr;
  *value = std::wcstoll(word.c_str(), &end, 0);
  return end && *end == L'\0';
}

// A pid of 0 means every process and a null caption means any caption. A given caption must match
// the whole text exactly, case included.
std::string WindowList(DWORD pid, const std::wstring* caption) {
  std::vector<std::string> items;
  for (HWND window : TopLevelWindows()) {
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (pid != 0 && owner != pid) continue;
    if (caption && WindowText(window) != *caption) continue;
    items.push_back(DescribeWindow(window));
  }
  return JsonObject().Raw("windows", JsonArray(items)).str();
}

// GetGUIThreadInfo reads another thread's state without attaching to its input, but fails unless
// cbSize is set first. Thread id 0 asks about the foreground thread.
std::string FocusOf(DWORD tid) {
  GUITHREADINFO info{};
  info.cbSize = sizeof info;
  if (!GetGUIThreadInfo(tid, &info)) {
    return JsonObject()
        .Str("error", L"GetGUIThreadInfo failed")
        .Int("code", GetLastError())
        .str();
  }
  return JsonObject()
      .Int("tid", tid)
      .Int("focus", HandleNumber(info.hwndFocus))
      .Int("active", HandleNumber(info.hwndActive))
      .Int("capture", HandleNumber(info.hwndCapture))
      .Int("foreground", HandleNumber(GetForegroundWindow()))
      .str();
}

std::string ScreenInfo() {
  HDC screen = GetDC(nullptr);
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return JsonObject()
      .Int("width", GetSystemMetrics(SM_CXSCREEN))
      .Int("height", GetSystemMetrics(SM_CYSCREEN))
      .Int("dpi", dpi)
      .str();
}

std::string ClickList(const std::vector<Click>& clicks) {
  std::vector<std::string> items;
  for (const Click& c : clicks) {
    // Middle is what remains after left and right, so a further message type recorded in Click
    // would be reported as middle until it gets a case here.
    const wchar_t* button = c.message == WM_LBUTTONDOWN   ? L"left"
                            : c.message == WM_RBUTTONDOWN ? L"right"
                                                          : L"middle";
    items.push_back(JsonObject()
                        .Int("x", c.screen.x)
                        .Int("y", c.screen.y)
                        .Str("button", button)
                        .str());
  }
  return JsonObject().Raw("clicks", JsonArray(items)).str();
}

// The one backdrop of this probe process; it lives until "backdrop-close"
// or the end of the process.
Backdrop& TheBackdrop() {
  // Built on the first backdrop command of any kind, so the other commands never create it.
  static Backdrop backdrop;
  return backdrop;
}

}  // namespace

std::string RunCommand(const std::vector<std::wstring>& words) {
  if (words.empty()) return Error(L"no command");
  const std::wstring& name = words[0];
  std::vector<int64_t> numbers;
  for (size_t i = 1; i < words.size(); ++i) {
    int64_t n = 0;
    // A word that is not a number becomes -1 instead of being dropped, so numbers[i] always
    // belongs to words[i + 1] and numbers.size() is the argument count, numeric or not.
    numbers.push_back(ParseNumber(words[i], &n) ? n : -1);
  }
  auto number = [&](size_t i) -> int64_t {
    return i < numbers.size() ? numbers[i] : -1;
  };
  auto window = [&](size_t i) { return WindowFromNumber(number(i)); };

  if (name == L"windows") {
    // Without an argument the pid is 0, which lists all. A word that is not a number turns into
    // 4294967295 as a DWORD, so it filters by that id rather than listing everything.
    return WindowList(numbers.empty() ? 0 : static_cast<DWORD>(number(0)),
                      nullptr);
  }
  if (name == L"window" && numbers.size() == 1) {
    if (!IsWindow(window(0))) return Error(L"no such window");
    return JsonObject().Raw("window", DescribeWindow(window(0))).str();
  }
  if (name == L"find" && (words.size() == 2 || words.size() == 3)) {
    // The caption takes place 0 among the numbers even though it is text, so the optional pid is
    // number(1).
    return WindowList(words.size() == 3 ? static_cast<DWORD>(number(1)) : 0,
                      &words[1]);
  }
  if (name == L"controls" && numbers.size() == 1) {
    if (!IsWindow(window(0))) return Error(L"no such window");
    std::vector<std::string> items;
    for (HWND child : child_windows::Descendants(window(0)))
      items.push_back(DescribeControl(child));
    return JsonObject().Raw("controls", JsonArray(items)).str();
  }
  if (name == L"control" && numbers.size() == 2) {
    if (!IsWindow(window(0))) return Error(L"no such window");
    HWND control =
        child_windows::WithId(window(0), static_cast<int>(number(1)));
    if (!control) return Error(L"no such control");
    return JsonObject().Raw("control", DescribeControl(control)).str();
  }
  if (name == L"picker" && numbers.size() == 1) {
    if (!IsWindow(window(0))) return Error(L"no such window");
    return PickerTime(window(0));
  }
  if (name == L"focus" && numbers.size() == 1)
    return FocusOf(static_cast<DWORD>(number(0)));
  if (name == L"cursor") {
    POINT p{};
    GetCursorPos(&p);
    return JsonObject().Int("x", p.x).Int("y", p.y).str();
  }
  if (name == L"screen") return ScreenInfo();
  if (name == L"processes") return ListProcesses();
  if (name == L"resources" && numbers.size() == 1) {
    return DescribeResources(static_cast<DWORD>(number(0)));
  }
  if (name == L"handle-list" && numbers.size() == 1) {
    return ListHandles(static_cast<DWORD>(number(0)));
  }
  if (name == L"gdi-selfcheck" && numbers.size() == 1) {
    return GdiSelfCheck(static_cast<int>(number(0)));
  }
  if (name == L"close" && numbers.size() == 1) {
    if (!IsWindow(window(0))) return Error(L"no such window");
    // "ok" says only that the message was queued. Posting does not wait for the window, which may
    // close later or not at all.
    return JsonObject()
        .Bool("ok", PostMessageW(window(0), WM_CLOSE, 0, 0) != FALSE)
        .str();
  }
  if (name == L"backdrop" && numbers.size() == 1) {
    // A COLORREF holds red in its lowest byte: 0x0000FF is red and 0xFF0000 is blue.
    HWND backdrop = TheBackdrop().Open(static_cast<COLORREF>(number(0)));
    if (!backdrop) return Error(L"cannot create the backdrop");
    return JsonObject().Raw("window", DescribeWindow(backdrop)).str();
  }
  if (name == L"text-image" && words.size() == 5) {
    // The numbers lag the words by one: words[2] and words[3], the two colours, are number(1) and
    // number(2), while the font and the text are passed on as words.
    return TextImage(words[1], static_cast<COLORREF>(number(1)),
                     static_cast<COLORREF>(number(2)), words[4]);
  }
  if (name == L"backdrop-clicks") return ClickList(TheBackdrop().Clicks());
  if (name == L"backdrop-close") {
    TheBackdrop().Close();
    return JsonObject().Bool("ok", true).str();
  }
  // A known command with the wrong number of arguments also ends here, hence the double wording.
  return Error(L"unknown command or wrong arguments: " + name);
}

}  // namespace probe
