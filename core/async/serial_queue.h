#pragma once

#include "core/async/completion.h"
#include "core/async/task.h"

#include <functional>

namespace zm {

// Runs operations one after another: each starts when the previous one has
// ended, whether it succeeded or failed. The caller sees its own operation's
// result or error; a failure never blocks the operations behind it.
class SerialQueue {
public:
    SerialQueue() { m_tail.setValue(); }

    // `operation` is any callable returning Task<T>. It is taken as a template
    // parameter, not a std::function, so no temporary conversion happens in
    // the caller's co_await expression.
    template <typename T, typename F> Task<T> run(F&& operation) {
        Completion<void> previous = m_tail;
        Completion<void> mine;
        m_tail = mine;
        std::function<Task<T>()> op(std::forward<F>(operation));
        return runAfter<T>(std::move(previous), std::move(mine), std::move(op));
    }

    // True while no operation is queued or running.
    bool idle() const { return m_tail.isDone(); }

private:
    template <typename T>
    static Task<T> runAfter(Completion<void> previous, Completion<void> mine,
                            std::function<Task<T>()> operation) {
        co_await previous.wait();
        std::exception_ptr failure;
        if constexpr (std::is_void_v<T>) {
            try {
                co_await operation();
            } catch (...) {
                failure = std::current_exception();
            }
            mine.setValue();
            if (failure)
                std::rethrow_exception(failure);
        } else {
            std::optional<T> result;
            try {
                result.emplace(co_await operation());
            } catch (...) {
                failure = std::current_exception();
            }
            mine.setValue();
            if (failure)
                std::rethrow_exception(failure);
            co_return std::move(*result);
        }
    }

    Completion<void> m_tail;
};

} // namespace zm
