#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/network/http/cancellation.h"
#include "core/network/http/transport_error.h"

#include <QAbstractSocket>

#include <coroutine>
#include <memory>
#include <optional>

namespace zm {

// Runs `call` from the event loop, outside whatever signal or callback is
// running now. Wake-ups of waiting coroutines go through here, so a resumed
// coroutine may delete the socket or object that woke it.
void postToLoop(std::function<void()> call);

enum class Wake { Activity, TimedOut, Cancelled };

// Where one coroutine at a time waits for a socket event, a deadline or a
// cancellation; made once per connection and used for each of its waits, so
// a wait costs its posted wake-up and nothing else. The deadline timer is
// started once and only moved: while a later deadline is set it runs out at
// the earlier one and starts again for the rest. Wake-ups are posted like
// postToLoop's, so the waiter never resumes inside the signal that woke it.
class PostedWaiter {
    struct State {
        std::coroutine_handle<> handle;
        Wake reason = Wake::Activity;
        bool posted = false;
        std::uint64_t serial = 0;
    };

public:
    explicit PostedWaiter(Clock& clock);
    ~PostedWaiter();
    PostedWaiter(const PostedWaiter&) = delete;
    PostedWaiter& operator=(const PostedWaiter&) = delete;

    class [[nodiscard]] Awaiter {
    public:
        bool await_ready() const noexcept { return m_cancelled; }
        void await_suspend(std::coroutine_handle<> handle) noexcept { m_waiter.suspend(handle); }
        Wake await_resume() const noexcept {
            return m_cancelled ? Wake::Cancelled : m_waiter.m_state->reason;
        }

    private:
        friend class PostedWaiter;
        Awaiter(PostedWaiter& waiter, bool cancelled)
            : m_waiter(waiter)
            , m_cancelled(cancelled) {}
        PostedWaiter& m_waiter;
        bool m_cancelled;
    };

    // co_await: resumes at the next `wake`, when the monotonic clock reaches
    // `deadline` (TimedOut), or at once when `cancel` has fired.
    Awaiter next(qint64 deadline, const Cancellation& cancel);
    // Posts the wake-up of the running wait; ignored while nothing waits or
    // once one is posted.
    void wake(Wake reason);
    bool waiting() const { return static_cast<bool>(m_state->handle); }
    // No deadline until the next wait. A running timer is left to run out:
    // the next wait most often needs it again, and starting it anew costs more.
    void disarm() { m_due.reset(); }

private:
    void suspend(std::coroutine_handle<> handle);
    void startTimer(qint64 due);
    void onTimer();

    std::shared_ptr<State> m_state = std::make_shared<State>();
    Clock& m_clock;
    std::unique_ptr<RestartableTimer> m_timer;
    std::optional<qint64> m_due;
    qint64 m_timerDue = 0;
};

// Resumes at the socket's next event (data, written bytes, state change,
// error, TLS progress), when `timeout` passes, or when `cancel` fires.
Task<Wake> nextSocketEvent(QAbstractSocket& socket, Clock& clock, std::optional<Millis> timeout,
                           const Cancellation& cancel);

// Awaits `work` unless `cancel` fires (TransportError Cancelled with
// `cancelMessage`) or `limit` passes (DeadlineExceeded) first. Abandoned work
// runs on; its late result is destroyed.
template <typename T>
Task<T> raceWork(Task<T> work, Clock& clock, std::optional<Millis> limit, Cancellation cancel,
                 QString cancelMessage) {
    enum Outcome { Finished, TimedOut, Cancelled };
    struct Shared {
        std::optional<T> value;
        std::exception_ptr error;
        Completion<int> done;
    };
    auto shared = std::make_shared<Shared>();
    startDetached(
        [](Task<T> inner, std::shared_ptr<Shared> s) -> Task<void> {
            try {
                s->value.emplace(co_await std::move(inner));
            } catch (...) {
                s->error = std::current_exception();
            }
            s->done.setValue(Finished);
        }(std::move(work), shared),
        ErrorHandler{});
    std::weak_ptr<Shared> weak = shared;
    auto settle = [weak](int outcome) {
        postToLoop([weak, outcome] {
            if (auto s = weak.lock())
                s->done.setValue(outcome);
        });
    };
    Timer timer;
    if (limit)
        timer = clock.after(*limit, [settle] { settle(TimedOut); });
    auto registration = cancel.onCancel([settle] { settle(Cancelled); });
    const int outcome = co_await shared->done.wait();
    if (outcome == TimedOut)
        throw DeadlineExceeded();
    if (outcome == Cancelled)
        throw TransportError(TransportError::Kind::Cancelled, cancelMessage);
    if (shared->error)
        std::rethrow_exception(shared->error);
    co_return std::move(*shared->value);
}

} // namespace zm
