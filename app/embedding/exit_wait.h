#pragma once

#include "core/async/clock.h"

#include <chrono>

namespace zm::embedding {

// How long the exit lets teardowns run after the window has gone. One that
// takes longer is cut off, as by a crash: the next start cleans up after it.
inline constexpr Millis kExitWorkBound = std::chrono::seconds(5);

// Runs the event loop until no exit work is pending (startExitWork) or
// `bound` has passed on `clock`; true when nothing is left pending.
bool waitForExitWork(Clock& clock, Millis bound = kExitWorkBound);

} // namespace zm::embedding
