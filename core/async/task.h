#pragma once

// Asynchronous operations are QCoro tasks on the Qt event loop. They start
// eagerly; errors are exceptions that travel through co_await.
#include <qcoro/qcorotask.h>

namespace zm {

template <typename T = void> using Task = QCoro::Task<T>;

} // namespace zm
