#include "RunWait.h"

#include "Run.h"

#include <QEventLoop>
#include <QTimer>

void StopRunAndWait() {
    if (!RunExists())
        return;
    g_stopRequested.store(1);
    // The run's last call to the window comes before its thread has
    // finished, so no event marks the end itself: look at it every
    // millisecond while the calls are served.
    QEventLoop loop;
    QTimer poll;
    poll.setInterval(1);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&loop] {
        if (!RunExists())
            loop.quit();
    });
    poll.start();
    if (RunExists())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    poll.stop();
    // A run refused at its start (a bad range) ends without taking the
    // request back; the next run must not find it.
    g_stopRequested.store(0);
}
