// The one support of the Windows tests, the library horix_win_test_support,
// split by concern as the product is; a test includes this header for all
// of it, or the header of the one concern it uses:
//   test_time        a target and a clock of the test's own (TestTime)
//   test_files       a folder of the test's own and the bytes of its files
//   message_boxes    the boxes the code under test shows, found, read,
//                    recorded and answered (RecordedBoxes)
//   test_windows     a window's class, text and place, the windows a window
//                    owns, a button pressed, a key posted, a window to own
//                    dialogs (OwnerWindow)
//   dialog_driver    the one driver of modal dialogs (DialogDriver)
//   message_loop     this thread's messages pumped; jobs on threads of their
//                    own
//   probe_window     a display window run with a test body (ProbeWindow,
//                    LiveWindow) and its soak (SoakWindow)
//   window_pixels    what a window shows, and a number drawn as it draws it
//   leak_policy      what the process holds, and the one leak verdict
//                    (ExpectFlat)
//   chooser_controls the ids of the platform's font and colour choosers
//   held_file        another program's opening of a file (HeldFile)
//   import_patch     a call of the program's imports led elsewhere
// beside requirements (what a suite needs of the machine), wine_deviations
// (where Wine differs and a test takes Wine's way), child_windows and
// process_counts (shared with probe.exe).
#pragma once

#include "tests/win/chooser_controls.h"
#include "tests/win/dialog_driver.h"
#include "tests/win/held_file.h"
#include "tests/win/import_patch.h"
#include "tests/win/leak_policy.h"
#include "tests/win/message_boxes.h"
#include "tests/win/message_loop.h"
#include "tests/win/probe_window.h"
#include "tests/win/requirements.h"
#include "tests/win/test_files.h"
#include "tests/win/test_time.h"
#include "tests/win/test_windows.h"
#include "tests/win/window_pixels.h"
#include "tests/win/wine_deviations.h"
