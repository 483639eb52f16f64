#include "core/async/clock.h"

#include "core/async/completion.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace zm {

Task<void> Clock::sleep(Millis delay) {
    Completion<void> done;
    auto timer = after(delay, [done]() mutable { done.setValue(); });
    co_await done.wait();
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

private:
    static Timer start(Millis interval, bool singleShot, std::function<void()> callback) {
        QPointer<QTimer> timer = new QTimer();
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(singleShot);
        timer->setInterval(static_cast<int>(std::max<qint64>(0, interval.count())));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, singleShot, callback = std::move(callback)] {
            if (singleShot)
                timer->deleteLater();
            callback();
        });
        timer->start();
        return Timer([timer] {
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
    static SystemClock clock;
    return clock;
}

} // namespace zm
