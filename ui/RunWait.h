// Starting a disassembly run from the window, and ending one from the
// window's thread without blocking it.
#pragma once

// LaunchRun for the window: the run's end is made known to the window's
// thread, so that StopRunAndWait sees it at once.
bool LaunchWindowRun();

// When a run exists (starting, going or ending), asks it to stop and waits
// for its thread to finish. The window's thread goes on serving the run's
// synchronous calls meanwhile (they are the run's way to its end), but takes
// no user input, so nothing can start another run before this returns.
// Afterwards no run exists and no stop request is left standing.
void StopRunAndWait();
