#include "RunWait.h"

#include "Run.h"
#include "UiThread.h"

bool LaunchWindowRun() {
    // The run's end wakes a StopRunAndWait that waits for it.
    return LaunchRun(UiWake);
}

void StopRunAndWait() {
    if (!RunExists())
        return;
    g_stopRequested.store(1);
    // The window's thread serves the run's calls until the run's thread has
    // finished and says so.
    UiServeUntil([] { return !RunExists(); });
    // A run refused at its start (a bad range) ends without taking the
    // request back; the next run must not find it.
    g_stopRequested.store(0);
}
