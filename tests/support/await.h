#pragma once

#include "core/async/detached.h"
#include "core/async/task.h"

#include <QCoreApplication>
#include <QEventLoop>

#include <exception>
#include <optional>
#include <type_traits>

namespace zm::test {

// Runs the event loop until the task ends and returns its result or rethrows
// its error. For tests against real sockets and processes only; timing logic
// runs on the VirtualClock instead.
template <typename T> T await(Task<T> task) {
    bool done = false;
    std::exception_ptr error;
    std::optional<std::conditional_t<std::is_void_v<T>, int, T>> result;
    QEventLoop loop;
    startDetached(
        [](Task<T> inner, auto& out, bool& finished, QEventLoop& l) -> Task<void> {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(inner);
                out.emplace(0);
            } else {
                out.emplace(co_await std::move(inner));
            }
            finished = true;
            l.quit();
        }(std::move(task), result, done, loop),
        [&](std::exception_ptr e) {
            error = e;
            done = true;
            loop.quit();
        });
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*result);
}

} // namespace zm::test
