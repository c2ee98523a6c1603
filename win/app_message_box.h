// The application's standard message box: OK only, warning icon, the
// program's file name without extension as caption.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// `owner` may be null (start-up, before any window exists). A box the
// system could not make is tried once more.
void AppMessageBox(HWND owner, const std::wstring& text);

}  // namespace win
