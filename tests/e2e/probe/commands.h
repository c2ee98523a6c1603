// The probe's commands. Each takes its words (the command name first) and
// answers with one JSON object; a wrong command answers {"error": ...}.
//
//   windows [PID]          top-level windows, all or of one process
//   window HWND            one window
//   find CAPTION [PID]     top-level windows whose caption is CAPTION
//   controls HWND          the child windows of a window
//   control HWND ID        one child of a dialog, by id
//   picker HWND            the date and time a date-and-time picker holds
//   focus TID              focus, active and capture windows of a thread,
//                          and the foreground window
//   cursor                 the cursor position
//   screen                 screen size (SM_CXSCREEN, SM_CYSCREEN) and
//                          LOGPIXELSY
//   processes              running processes with their image paths
//   resources PID          handles, GDI objects, windows, memory of a process
//   handle-list PID        the kernel handles of a process: type and name each
//   gdi-selfcheck N        the counts of the probe itself around N brushes
//                          and events
//   close HWND             posts WM_CLOSE to a window
//   text-image LOGFONT COLOURREF SHOWN TEXT
//                          TEXT drawn as a number window draws its number
//                          (text_image.h), key colour given as SHOWN
//   backdrop COLORREF      opens the backdrop window (backdrop.h); serve only
//   backdrop-clicks        the clicks the backdrop has received
//   backdrop-close         closes it
#pragma once

#include <string>
#include <vector>

namespace probe {

std::string RunCommand(const std::vector<std::wstring>& words);

}  // namespace probe
