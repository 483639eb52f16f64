#pragma once

#include "core/async/task.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace zm::test {

// Runs the event loop until the task ends and returns its result (or throws
// its error). For tests against real sockets and processes only; timing logic
// runs on the VirtualClock instead.
template <typename T> T await(Task<T> task) {
    // QCoro's waitFor never leaves its loop when the task throws, so the
    // error is caught inside and rethrown here.
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor([](Task<T> inner, std::exception_ptr& failure) -> Task<void> {
            try {
                co_await std::move(inner);
            } catch (...) {
                failure = std::current_exception();
            }
        }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
    } else {
        std::optional<T> result =
            QCoro::waitFor([](Task<T> inner, std::exception_ptr& failure) -> Task<std::optional<T>> {
                try {
                    co_return co_await std::move(inner);
                } catch (...) {
                    failure = std::current_exception();
                }
                co_return std::nullopt;
            }(std::move(task), error));
        if (error)
            std::rethrow_exception(error);
        return std::move(*result);
    }
}

} // namespace zm::test
