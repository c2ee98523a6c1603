// The program's run on the main thread: the target from T.dat, the four
// display threads, and the wait for all of them. The process ends when the
// last display window has closed.
#pragma once

// Reads the target (a failed first write of T.dat is reported here, before
// any window exists), starts the display threads in the order Seconds,
// Minutes, Hours, Days and waits until every one has ended. Runs no message
// loop and owns no window. Returns the process's exit code: 0 in every case.
int RunProgram();
