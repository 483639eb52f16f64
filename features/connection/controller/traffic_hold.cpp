/*
 * Asks the VPN engine to hold or release traffic for the current attempt and mirrors its answer in
 * the held flag and a notice. A detached run picks holdFor() or releaseFor() and passes it through
 * counted(), whose counter and completion let settled() make a new attempt wait. Members are
 * touched after an engine call only once the attempt's guard is known to be alive.
 */
#include "features/connection/controller/traffic_hold.h"

#include "core/async/detached.h"
#include "features/connection/controller/connect_failures.h"

#include <exception>
#include <utility>

namespace zm::connection {

TrafficHold::TrafficHold(Neighbours neighbours)
    : m_neighbours(std::move(neighbours)) {}

void TrafficHold::holdIfProtecting() {
    startDetached(holdOrRelease(), QStringLiteral("traffic hold"));
}

Task<void> TrafficHold::holdOrRelease() {
    const auto engine = m_neighbours.engine();
    if (!engine->canRecover() || m_neighbours.stoodDown())
        co_return;
    const bool protect = m_neighbours.leakProtect();
    if (!protect && !engine->holdsTraffic())
        co_return;
    const auto askedBy = m_neighbours.attempt();
    const Step step = [this, askedBy, protect] { return protect ? holdFor(askedBy) : releaseFor(askedBy); };
    co_await counted(askedBy, step);
}

Task<void> TrafficHold::counted(Liveness::Guard askedBy, Step step) {
    ++m_inFlight;
    std::exception_ptr error;
    try {
        co_await step();
    } catch (...) {
        error = std::current_exception();
    }
    // The liveness test comes first because the object may be gone after the step. With two
    // overlapping holds the count goes 2, 1, 0, and only the last one wakes the waiters. A failed
    // step counts down too, otherwise settled() would never return.
    if (askedBy.alive() && --m_inFlight == 0) {
        // A fresh completion is in place before the waiters wake, so a hold they start is waited
        // for separately.
        auto settled = std::exchange(m_settled, Completion<void>());
        settled.setValue();
    }
    if (error)
        std::rethrow_exception(error);
}

Task<void> TrafficHold::releaseFor(Liveness::Guard askedBy) {
    const auto engine = m_neighbours.engine();
    co_await engine->releaseTraffic();
    if (askedBy.alive() && !askedBy.stale() && !m_neighbours.stoodDown())
        m_neighbours.setHeld(false);
}

Task<void> TrafficHold::holdFor(Liveness::Guard askedBy) {
    const auto over = [this, &askedBy] { return askedBy.stale() || m_neighbours.stoodDown(); };
    const auto engine = m_neighbours.engine();
    co_await engine->applyPolicy(true);
    if (!askedBy.alive() || over())
        co_return;
    const bool held = co_await engine->holdTraffic();
    if (!askedBy.alive())
        co_return;
    if (!over()) {
        m_neighbours.setHeld(held);
        m_neighbours.setNotice(held ? controller_notice::held() : controller_notice::protectionOff());
    } else if (held) {
        // Not for a newer attempt, a disconnect or a reset to keep.
        co_await engine->releaseTraffic();
    }
}

Task<void> TrafficHold::settled() {
    if (m_inFlight == 0)
        co_return;
    // counted() swaps the member out before completing it, so the wait runs on a copy taken now.
    auto settled = m_settled;
    co_await settled.wait();
}

Task<void> TrafficHold::tearDown() {
    const auto engine = m_neighbours.engine();
    try {
        if (m_neighbours.held())
            co_await engine->holdTraffic();
        else
            co_await engine->disconnect();
    } catch (...) {
        // The next line or the user's disconnect tears down again.
    }
}

void TrafficHold::endOnceUp() {
    if (m_neighbours.held() && !m_neighbours.engine()->holdsTraffic())
        m_neighbours.setHeld(false);
}

bool TrafficHold::unannounced() const {
    return m_neighbours.engine()->holdsTraffic() && !m_neighbours.held();
}

} // namespace zm::connection
