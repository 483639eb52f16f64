/*
 * Subscribes to an engine's three event streams at construction and appends each value to that
 * stream's vector, so order is known within a stream but not between streams.
 */
#pragma once

#include "platform/vpn/contract/vpn_engine.h"

#include <vector>

namespace zm::test {

// Everything an engine emits, in order of delivery.
struct EngineEvents {
    explicit EngineEvents(const vpn::VpnEngine& engine)
        : statusSubscription(engine.status().subscribe([this](vpn::VpnStatus s) { statuses.push_back(s); }))
        , failureSubscription(
              engine.failures().subscribe([this](const vpn::VpnFailure& f) { failures.push_back(f); }))
        , statsSubscription(
              engine.stats().subscribe([this](const vpn::VpnStats& s) { stats.push_back(s); })) {}
    // The callbacks hold `this`; a copy's vectors would never be filled by them.
    EngineEvents(const EngineEvents&) = delete;
    EngineEvents& operator=(const EngineEvents&) = delete;

    // Declared before the subscriptions, so they exist when the first event arrives and are
    // destroyed after them.
    std::vector<vpn::VpnStatus> statuses;
    std::vector<vpn::VpnFailure> failures;
    std::vector<vpn::VpnStats> stats;
    vpn::Subscription statusSubscription;
    vpn::Subscription failureSubscription;
    vpn::Subscription statsSubscription;
};

} // namespace zm::test
