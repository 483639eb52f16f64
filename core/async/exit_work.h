#pragma once

#include "core/async/detached.h"
#include "core/async/task.h"

#include <QString>

#include <functional>

namespace zm {

// Detached work whose end matters after the window has closed: a teardown
// that removes a tunnel from the machine. It starts and runs as any detached
// work (startDetached); while it runs it counts as pending, and the program's
// exit lets the event loop run until nothing is pending, within a bound.
void startExitWork(Task<void> work, ErrorHandler onError);
void startExitWork(Task<void> work, const QString& label);

// How many started pieces have not ended yet.
int pendingExitWork();

// Called each time the last pending piece ends; one listener, replaced by
// the next call (an empty function removes it).
void setExitWorkDrained(std::function<void()> drained);

} // namespace zm
