/*
 * Two timers lead to the same check, which is started detached so that a tick never waits for the
 * network or an open offer. Overlapping ticks are left to the flow, which ignores an automatic
 * request while a check is running.
 */
#include "features/update/state/update_scheduler.h"

#include "core/async/detached.h"

namespace zm::update {

UpdateScheduler::UpdateScheduler(Clock& clock, UpdateFlow& flow, std::shared_ptr<UpdateView> view,
                                 EngineDisconnect engine)
    : m_flow(flow)
    , m_view(std::move(view))
    , m_engine(std::move(engine)) {
    // The callbacks capture `this`, so the timers are held as members and end with the object.
    m_first = clock.after(kFirstCheck, [this] { checkIfShown(); });
    m_periodic = clock.every(kInterval, [this] { checkIfShown(); });
}

UpdateScheduler::~UpdateScheduler() = default;

void UpdateScheduler::checkIfShown() {
    try {
        if (m_view->mounted())
            startDetached(m_flow.checkForUpdate(m_view, m_engine, false), QStringLiteral("update check"));
    } catch (...) {
        // A timer tick never lets an error into the loop.
    }
}

} // namespace zm::update
