#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/network/http/cancellation.h"
#include "core/network/http/transport_error.h"

#include <QAbstractSocket>

#include <optional>

namespace zm {

// Runs `call` from the event loop, outside whatever signal or callback is
// running now. Wake-ups of waiting coroutines go through here, so a resumed
// coroutine may delete the socket or object that woke it.
void postToLoop(std::function<void()> call);

enum class Wake { Activity, TimedOut, Cancelled };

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
