/*
 * Counts detached tasks until they end and calls a listener when the count returns to zero.
 * startExitWork wraps the task in counted and hands that to startDetached, so a failure reaches
 * the handler only after the count has dropped.
 */
#include "core/async/exit_work.h"

namespace zm {
namespace {

struct ExitWork {
    int pending = 0;
    std::function<void()> drained;
};

ExitWork& exitWork() {
    static ExitWork work;
    return work;
}

Task<void> counted(Task<void> work) {
    ++exitWork().pending;
    std::exception_ptr failure;
    try {
        co_await std::move(work);
    } catch (...) {
        failure = std::current_exception();
    }
    if (--exitWork().pending == 0 && exitWork().drained) {
        // Calls a copy, so the listener may replace or remove itself through setExitWorkDrained
        // while it runs.
        const auto drained = exitWork().drained;
        drained();
    }
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

void startExitWork(Task<void> work, ErrorHandler onError) {
    startDetached(counted(std::move(work)), std::move(onError));
}

void startExitWork(Task<void> work, const QString& label) {
    startDetached(counted(std::move(work)), label);
}

int pendingExitWork() {
    return exitWork().pending;
}

void setExitWorkDrained(std::function<void()> drained) {
    exitWork().drained = std::move(drained);
}

} // namespace zm
