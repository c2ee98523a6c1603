// Resource identifiers, shared by the .rc files and the code.
#pragma once

#define IDD_HORIX_DIALOG 102  // a display window
#define IDD_DLG_SET 132       // the settings dialog
#define IDR_MAINFRAME 136     // the program icon

#define IDC_FONT_BUTTON 1002
#define IDC_COLOUR_BUTTON 1003
#define IDC_DATE_PICKER 1004
#define IDC_TIME_PICKER 1006
