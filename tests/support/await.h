#pragma once

#include "core/async/task.h"

#include <qcoro/qcorotask.h>

namespace zm::test {

// Runs the event loop until the task ends and returns its result (or throws
// its error). For tests against real sockets and processes only; timing logic
// runs on the VirtualClock instead.
template <typename T>
T await(Task<T> task) {
    return QCoro::waitFor(std::move(task));
}

} // namespace zm::test
