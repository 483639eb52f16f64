#pragma once

#include "tests/support/process/eventually.h"

#include <functional>

namespace zm::test {

// Runs the event loop until `done` holds or `limitMs` of real time pass; for
// tests that mix real sockets with the virtual clock. Returns `done()`. The
// bound is the one of `eventually`: sized for a loaded machine under the
// sanitizer, and it costs nothing once `done` holds.
inline bool pumpUntil(const std::function<bool()>& done, int limitMs = 60000) {
    return eventually(done, limitMs);
}

// Lets the loop deliver what is already under way (socket notifications,
// posted wake-ups) before a test moves the virtual clock.
inline void settle(int ms = 30) {
    eventually([] { return false; }, ms);
}

} // namespace zm::test
