/*
 * Implements waiting and timing on top of Qt's event loop. A sleep is built from `after` and a
 * Completion, so it works with any Clock; the default restartable timer likewise asks `after` for
 * a new Timer on each start. The system clock sends `after` and `every` through one helper that
 * makes a heap QTimer per call, and replaces the default restartable with one that reuses a single
 * QTimer.
 */
#include "core/async/clock.h"

#include "core/async/completion.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <limits>

namespace zm {

Task<void> Clock::sleep(Millis delay) {
    Completion<void> done;
    // The handle lives in the coroutine frame across the wait; dropping it earlier would cancel
    // the timer and the sleep would not resume.
    auto timer = after(delay, [done]() mutable { done.setValue(); });
    co_await done.wait();
}

namespace {

class TimerOfAfter final : public RestartableTimer {
public:
    TimerOfAfter(Clock& clock, std::function<void()> fire)
        : m_clock(clock)
        , m_fire(std::move(fire)) {}

    void start(Millis delay) override {
        // Assigning the new Timer cancels the one before it, so at most one deadline is pending.
        m_timer = m_clock.after(delay, [this] {
            // A Timer counts as active until it is stopped, even after firing. Clearing it first
            // lets `m_fire` see an inactive timer and start it again.
            m_timer = Timer();
            m_fire();
        });
    }
    void stop() override { m_timer.stop(); }
    bool active() const override { return m_timer.active(); }

private:
    Clock& m_clock;
    std::function<void()> m_fire;
    Timer m_timer;
};

// One QTimer for the object's whole life: starting it again allocates nothing.
class QtRestartableTimer final : public RestartableTimer {
public:
    explicit QtRestartableTimer(std::function<void()> fire)
        : m_fire(std::move(fire)) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { m_fire(); });
    }

    void start(Millis delay) override {
        // QTimer takes an int: -5 ms becomes 0, and delays beyond about 24.8 days are held at the
        // int maximum.
        m_timer.start(
            static_cast<int>(std::clamp<qint64>(delay.count(), 0, std::numeric_limits<int>::max())));
    }
    void stop() override { m_timer.stop(); }
    bool active() const override { return m_timer.isActive(); }

private:
    std::function<void()> m_fire;
    QTimer m_timer;
};

} // namespace

std::unique_ptr<RestartableTimer> Clock::restartable(std::function<void()> fire) {
    return std::make_unique<TimerOfAfter>(*this, std::move(fire));
}

namespace {

class SystemClock final : public Clock {
public:
    SystemClock() { m_monotonic.start(); }

    QDateTime utcNow() const override { return QDateTime::currentDateTimeUtc(); }
    qint64 monotonicMs() const override { return m_monotonic.elapsed(); }
    int utcOffsetSeconds() const override { return QDateTime::currentDateTime().offsetFromUtc(); }

    Timer after(Millis delay, std::function<void()> fire) override {
        return start(delay, true, std::move(fire));
    }
    Timer every(Millis interval, std::function<void()> tick) override {
        return start(interval, false, std::move(tick));
    }
    std::unique_ptr<RestartableTimer> restartable(std::function<void()> fire) override {
        return std::make_unique<QtRestartableTimer>(std::move(fire));
    }

private:
    static Timer start(Millis interval, bool singleShot, std::function<void()> callback) {
        QPointer<QTimer> timer = new QTimer();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(singleShot);
        timer->setInterval(static_cast<int>(std::max<qint64>(0, interval.count())));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, singleShot, callback = std::move(callback)] {
            // Deletion waits for the event loop, so the timer and this closure outlive the
            // callback, even if it stops its own Timer.
            if (singleShot)
                timer->deleteLater();
            callback();
        });
        timer->start();
        return Timer([timer] {
            // Null once a fired single-shot has been deleted, which makes a late stop do nothing.
            if (timer) {
                timer->stop();
                timer->deleteLater();
            }
        });
    }

    QElapsedTimer m_monotonic;
};

} // namespace

Clock& systemClock() {
    // Built on the first call, which is also the zero point of `monotonicMs`.
    static SystemClock clock;
    return clock;
}

} // namespace zm
