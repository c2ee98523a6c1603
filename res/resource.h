// Resource identifiers, shared by the .rc files and the code.
#pragma once

#define IDD_HORIX_DIALOG 102  // a display window
#define IDD_DLG_SET 132       // the settings dialog
#define IDR_MAINFRAME 136     // the program icon

// The reports of a failed save: the program's message, then the file
// error's own report, one per kind in the order of win::FileErrorKind
// (%1 stands for the file's full path).
#define IDS_SAVE_FAILED 200
#define IDS_FILE_ERROR_GENERIC 201
#define IDS_FILE_ERROR_FILE_NOT_FOUND 202
#define IDS_FILE_ERROR_BAD_PATH 203
#define IDS_FILE_ERROR_TOO_MANY_OPEN_FILES 204
#define IDS_FILE_ERROR_ACCESS_DENIED 205
#define IDS_FILE_ERROR_INVALID_FILE 206
#define IDS_FILE_ERROR_DIRECTORY_FULL 207
#define IDS_FILE_ERROR_HARD_IO 208
#define IDS_FILE_ERROR_SHARING_VIOLATION 209
#define IDS_FILE_ERROR_LOCK_VIOLATION 210
#define IDS_FILE_ERROR_DISK_FULL 211
#define IDS_FILE_ERROR_END_OF_FILE 212

#define IDC_FONT_BUTTON 1002
#define IDC_COLOUR_BUTTON 1003
#define IDC_DATE_PICKER 1004
#define IDC_TIME_PICKER 1006
