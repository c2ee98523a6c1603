// How the program reports a failed save: its own message, and the file
// error's own report naming the file, each as an application message box,
// with the texts from the program's string table. Which of them a failure
// shows, and in which order, is decided where the failure is caught.
#pragma once

#include <windows.h>

#include <string>

#include "win/file_error.h"

// "创建数据文件失败，程序设置可能无法保存。"
std::wstring SaveFailedText();
// The error's own report: one text per kind, naming the full path.
std::wstring FileErrorText(const win::FileError& error);

// Each shows its text in a box owned by `owner` (null at start-up).
void ShowSaveFailed(HWND owner);
void ShowFileError(HWND owner, const win::FileError& error);
