#pragma once

#include "core/async/task.h"

#include <QString>

#include <exception>
#include <functional>

namespace zm {

using ErrorHandler = std::function<void(std::exception_ptr)>;

// Starts work that nobody awaits. An exception never escapes into the event
// loop: it is handed to onError, or logged and swallowed when none is given.
void startDetached(Task<void> work, ErrorHandler onError);
void startDetached(Task<void> work, const QString& label = {});

// Where swallowed errors of detached work are reported; tests may replace it.
void setDetachedErrorSink(std::function<void(const QString& label, std::exception_ptr)> sink);

} // namespace zm
