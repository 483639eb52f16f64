#pragma once

#include "core/async/clock.h"
#include "core/async/completion.h"
#include "core/async/detached.h"

namespace zm {

// Races `work` against `limit`. When the limit passes first the caller gets
// DeadlineExceeded at once; the work goes on and its late result is dropped.
template <typename T> Task<T> withDeadline(Clock& clock, Millis limit, Task<T> work) {
    Completion<T> done;
    auto timer =
        clock.after(limit, [done]() mutable { done.setError(std::make_exception_ptr(DeadlineExceeded())); });
    startDetached(
        [](Task<T> inner, Completion<T> out) -> Task<void> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.setValue();
            } else {
                out.setValue(co_await std::move(inner));
            }
        }(std::move(work), done),
        [done](std::exception_ptr error) mutable { done.setError(error); });
    co_return co_await done.wait();
}

} // namespace zm
