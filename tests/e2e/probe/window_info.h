// What the probe reports about windows of any process on the desktop.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace probe {

// Handles travel as decimal integers in the JSON answers.
int64_t HandleNumber(HWND window);
HWND WindowFromNumber(int64_t number);

// Every top-level window, in Z order (topmost first).
std::vector<HWND> TopLevelWindows();

// The window's text as the window manager holds it; never sends a message
// that a busy thread would have to answer.
std::wstring WindowText(HWND window);
std::wstring ClassOf(HWND window);

// One JSON object: handle, process and thread, class, caption, rectangles,
// styles, flags, layered attributes, owner and parent.
std::string DescribeWindow(HWND window);
// One JSON object for a control: handle, id, class, text, rect, style.
std::string DescribeControl(HWND control);

}  // namespace probe
