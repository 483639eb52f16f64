#pragma once

#include "core/async/detached.h"
#include "core/async/task.h"

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>

namespace zm::test {

// How work that nobody awaits has ended so far: `done` once it has, with its
// value (true for work without one) or its error.
template <typename T> struct Started {
    bool done = false;
    std::optional<std::conditional_t<std::is_void_v<T>, bool, T>> value;
    std::exception_ptr error;

    bool failed() const { return done && error; }
    bool succeeded() const { return done && !error; }
};

// Awaits `awaitable` (a task, an invalidation) in detached work; the outcome
// fills in as it ends.
template <typename T, typename Awaitable> std::shared_ptr<Started<T>> startAwaiting(Awaitable awaitable) {
    auto started = std::make_shared<Started<T>>();
    startDetached([](Awaitable pending, std::shared_ptr<Started<T>> out) -> Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(pending);
                out->value = true;
            } else {
                out->value.emplace(co_await std::move(pending));
            }
        } catch (...) {
            out->error = std::current_exception();
        }
        out->done = true;
    }(std::move(awaitable), started));
    return started;
}

template <typename T> std::shared_ptr<Started<T>> start(Task<T> task) {
    return startAwaiting<T>(std::move(task));
}

} // namespace zm::test
