// The application's standard message box: OK only, warning icon, the
// program's file name without extension as caption.
#pragma once

#include <windows.h>

#include <string>

namespace win {

// The text every failed save or create reports.
inline constexpr wchar_t kSaveFailedText[] =
    L"创建数据文件失败，程序设置可能无法保存。";

// `owner` may be null (start-up, before any window exists).
void AppMessageBox(HWND owner, const std::wstring& text);

// What shows an application message box; MessageBoxW unless replaced.
using MessageBoxFunction = int(WINAPI*)(HWND owner, LPCWSTR text,
                                        LPCWSTR caption, UINT type);

// Replaces the function every application message box goes through, for
// all threads (tests record the boxes instead of showing them); null puts
// MessageBoxW back. Returns the function it replaces (null when it was
// MessageBoxW).
MessageBoxFunction SetMessageBoxFunction(MessageBoxFunction function);

}  // namespace win
