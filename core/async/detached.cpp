/*
 * Runs a task that nobody awaits by wrapping it in a coroutine that owns itself. Both
 * startDetached overloads move the task into run, which awaits it, captures a thrown exception and
 * passes it to the handler. The label overload supplies a handler that prefers the replaceable
 * sink and otherwise logs a warning.
 */
#include "core/async/detached.h"

#include "core/errors/errors.h"

#include <QDebug>

#include <coroutine>

namespace zm {
namespace {

// A coroutine type that starts at once and frees itself when it ends.
struct Fire {
    struct promise_type {
        Fire get_return_object() noexcept { return {}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        // Not suspending at the end makes the coroutine frame destroy itself; Fire keeps no handle
        // that could do it.
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
        void unhandled_exception() noexcept {}
    };
};

std::function<void(const QString&, std::exception_ptr)>& sink() {
    static std::function<void(const QString&, std::exception_ptr)> s;
    return s;
}

Fire run(Task<void> work, ErrorHandler onError) {
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure && onError) {
        // An exception from the handler would otherwise reach unhandled_exception, which drops it
        // without a trace.
        try {
            onError(failure);
        } catch (...) {
            qWarning().noquote() << "error handler of detached work failed:"
                                 << describeException(std::current_exception());
        }
    }
}

} // namespace

void startDetached(Task<void> work, ErrorHandler onError) {
    run(std::move(work), std::move(onError));
}

void startDetached(Task<void> work, const QString& label) {
    run(std::move(work), [label](std::exception_ptr error) {
        if (auto& s = sink())
            s(label, error);
        else
            qWarning().noquote() << "detached work" << label << "failed:" << describeException(error);
    });
}

void setDetachedErrorSink(std::function<void(const QString& label, std::exception_ptr)> s) {
    sink() = std::move(s);
}

} // namespace zm
