// Runs the calling thread's event loop until a condition holds or the time
// is up; true when the condition held. The condition may be made true by
// another thread without an event for this one, so the loop checks it
// again at short intervals.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QThread>

template <typename Condition> bool waitFor(Condition condition, int timeoutMs = 5000)
{
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        if (condition())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::usleep(200);
    }
}
