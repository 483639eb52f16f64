#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace zm::test {

// Runs the event loop until `done` holds or `limitMs` of real time pass; for
// tests that mix real sockets with the virtual clock. Returns `done()`.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer elapsed;
    elapsed.start();
    while (!done() && elapsed.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return done();
}

// Lets the loop deliver what is already under way (socket notifications,
// posted wake-ups) before a test moves the virtual clock.
inline void settle(int ms = 30) {
    pumpUntil([] { return false; }, ms);
}

} // namespace zm::test
