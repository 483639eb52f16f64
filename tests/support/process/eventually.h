#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <functional>

namespace zm::test {

// Runs the event loop until `done` holds or `limitMs` of real time pass (a
// bound for a loaded machine under the sanitizer: it returns once `done`
// holds). For tests against real processes and sockets only; timing logic
// runs on the VirtualClock.
inline bool eventually(const std::function<bool()>& done, int limitMs = 60000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done()) {
        if (elapsed.elapsed() > limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace zm::test
