// The application: start-up on the main thread, the four display threads,
// and the wait for all of them. The process ends when the last display
// window has closed.
#pragma once

#include <windows.h>

class CHorixApp {
 public:
  CHorixApp() = default;
  CHorixApp(const CHorixApp&) = delete;
  CHorixApp& operator=(const CHorixApp&) = delete;

  // The start-up sequence. Returns FALSE in every case: the main thread runs
  // no message loop and goes straight to the exit.
  BOOL InitInstance();
};

// The one application object.
extern CHorixApp theApp;
