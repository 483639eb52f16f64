/*
 * Turns timers, cancellation and socket signals into wake-ups that resume coroutines from the Qt
 * event loop, not from inside the signal or timer call. PostedWaiter serves many waits: next sets
 * the deadline, suspend stores the handle, and wake posts an event that resumes it if that wait is
 * still open. nextSocketEvent serves a single wait through a Completion, set by calls queued with
 * postToLoop. Both ways share one LoopTarget as receiver.
 */
#include "core/network/http/socket_wait.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QSslSocket>

#include <algorithm>

namespace zm {
namespace {

const QEvent::Type kWakeEvent = static_cast<QEvent::Type>(QEvent::registerEventType());

// A wake-up that knows whom it wakes.
class PostedWake : public QEvent {
public:
    PostedWake()
        : QEvent(kWakeEvent) {}
    virtual void deliver() = 0;
};

// Receives every posted call and wake-up. Never deleted: a posted event must
// always find its receiver, and whatever it resumes may delete what woke it.
class LoopTarget final : public QObject {
protected:
    bool event(QEvent* event) override {
        if (event->type() != kWakeEvent)
            return QObject::event(event);
        // The cast holds because kWakeEvent is a registered type that only PostedWake passes on.
        static_cast<PostedWake*>(event)->deliver();
        return true;
    }
};

// The target belongs to the thread that calls this first, and Qt delivers its events there.
LoopTarget& loopTarget() {
    static LoopTarget* target = new LoopTarget();
    return *target;
}

} // namespace

void postToLoop(std::function<void()> call) {
    QMetaObject::invokeMethod(&loopTarget(), std::move(call), Qt::QueuedConnection);
}

PostedWaiter::PostedWaiter(Clock& clock)
    : m_clock(clock)
    , m_timer(clock.restartable([this] { onTimer(); })) {}

PostedWaiter::~PostedWaiter() = default;

PostedWaiter::Awaiter PostedWaiter::next(qint64 deadline, const Cancellation& cancel) {
    if (cancel.cancelled())
        return Awaiter(*this, true);
    m_due = deadline;
    // A running timer due no later runs out first and starts again for the rest.
    if (!m_timer->active() || m_timerDue > deadline)
        startTimer(deadline);
    return Awaiter(*this, false);
}

// A new serial turns events posted for an earlier wait stale, and clearing `posted` allows one
// wake-up for this one.
void PostedWaiter::suspend(std::coroutine_handle<> handle) {
    m_state->handle = handle;
    m_state->posted = false;
    ++m_state->serial;
}

void PostedWaiter::wake(Wake reason) {
    // Without a handle nobody is waiting. `posted` lets only the first reason of a wait through: a
    // cancel right after a time-out posts nothing.
    if (!m_state->handle || std::exchange(m_state->posted, true))
        return;
    class Event final : public PostedWake {
    public:
        Event(std::weak_ptr<State> state, std::uint64_t serial, Wake reason)
            : m_state(std::move(state))
            , m_serial(serial)
            , m_reason(reason) {}
        void deliver() override {
            const auto state = m_state.lock();
            // A waiter gone or a wait already over: nothing to wake.
            if (!state || state->serial != m_serial || !state->handle)
                return;
            state->reason = m_reason;
            // The handle is cleared before resuming, since the coroutine may wait again and store
            // a new one. If it destroys the waiter, the local `state` still keeps the State alive.
            std::exchange(state->handle, {}).resume();
        }

    private:
        std::weak_ptr<State> m_state;
        std::uint64_t m_serial;
        Wake m_reason;
    };
    // Qt takes ownership of the event and deletes it after delivery.
    QCoreApplication::postEvent(&loopTarget(), new Event(m_state, m_state->serial, reason));
}

void PostedWaiter::startTimer(qint64 due) {
    const qint64 now = m_clock.monotonicMs();
    // A deadline already past gives a delay of zero, not a negative one.
    m_timerDue = std::max(now, due);
    m_timer->start(Millis(m_timerDue - now));
}

void PostedWaiter::onTimer() {
    if (!m_due)
        return;
    // The timer may stem from an earlier, shorter wait: firing at 1000 with m_due at 1500, it
    // starts again for the remaining 500 ms.
    if (m_clock.monotonicMs() < *m_due) {
        startTimer(*m_due);
        return;
    }
    wake(Wake::TimedOut);
}

Task<Wake> nextSocketEvent(QAbstractSocket& socket, Clock& clock, std::optional<Millis> timeout,
                           const Cancellation& cancel) {
    if (cancel.cancelled())
        co_return Wake::Cancelled;
    auto done = std::make_shared<Completion<Wake>>();
    // The callbacks hold the Completion weakly, so a call still queued when this coroutine has
    // ended does nothing.
    std::weak_ptr<Completion<Wake>> weak = done;
    auto wake = [weak](Wake reason) {
        postToLoop([weak, reason] {
            if (auto d = weak.lock())
                d->setValue(reason);
        });
    };
    auto activity = [wake] { wake(Wake::Activity); };
    {
        // Direct connections that only post; they vanish with `links`.
        QObject links;
        QObject::connect(&socket, &QIODevice::readyRead, &links, activity);
        QObject::connect(&socket, &QIODevice::bytesWritten, &links, activity);
        QObject::connect(&socket, &QAbstractSocket::stateChanged, &links, activity);
        QObject::connect(&socket, &QAbstractSocket::errorOccurred, &links, activity);
        if (auto* tls = qobject_cast<QSslSocket*>(&socket)) {
            // The end of a handshake leaves the socket in ConnectedState, so startTls depends on
            // this signal to wake up.
            QObject::connect(tls, &QSslSocket::encrypted, &links, activity);
            QObject::connect(tls, &QSslSocket::encryptedBytesWritten, &links, activity);
            QObject::connect(tls, &QSslSocket::sslErrors, &links, activity);
        }
        Timer timer;
        // Without a timeout, only the socket or a cancellation ends the wait.
        if (timeout)
            timer = clock.after(*timeout, [wake] { wake(Wake::TimedOut); });
        auto registration = cancel.onCancel([wake] { wake(Wake::Cancelled); });
        const Wake reason = co_await done->wait();
        co_return reason;
    }
}

} // namespace zm
