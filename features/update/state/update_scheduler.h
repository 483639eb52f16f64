#pragma once

#include "core/async/clock.h"
#include "features/update/state/update_flow.h"

#include <memory>

namespace zm::update {

// Runs the automatic update check 5 s after the user interface starts and
// then every 12 hours, each time only while the view is still shown. Checks
// are not awaited and show nothing but an offer. Lives as long as the root
// view; its timers stop with it.
class UpdateScheduler {
public:
    static constexpr Millis kFirstCheck = std::chrono::seconds(5);
    static constexpr Millis kInterval = std::chrono::hours(12);

    UpdateScheduler(Clock& clock, UpdateFlow& flow, std::shared_ptr<UpdateView> view,
                    EngineDisconnect engine);
    ~UpdateScheduler();
    UpdateScheduler(const UpdateScheduler&) = delete;
    UpdateScheduler& operator=(const UpdateScheduler&) = delete;

private:
    void checkIfShown();

    UpdateFlow& m_flow;
    std::shared_ptr<UpdateView> m_view;
    EngineDisconnect m_engine;
    Timer m_first;
    Timer m_periodic;
};

} // namespace zm::update
