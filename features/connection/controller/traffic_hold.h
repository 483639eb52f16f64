#pragma once

#include "core/async/completion.h"
#include "core/async/guard.h"
#include "core/async/task.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zm::connection {

// Leak protection's hold of traffic after a failed tunnel, and the flag that
// tells the user traffic is held. A hold tears down whatever tunnel is up
// when it lands, so holds asked for and not yet answered are counted and a
// new attempt waits for them.
class TrafficHold {
public:
    using Step = std::function<Task<void>()>;

    // Read or called at the moment of each use.
    struct Neighbours {
        std::function<std::shared_ptr<vpn::VpnEngine>()> engine;
        // The current connect attempt: a hold belongs to the one that asks
        // for it.
        std::function<Liveness::Guard()> attempt;
        // The build is gone, or the user's disconnect or a revoked tunnel
        // ruled out holds until the next connect.
        std::function<bool()> stoodDown;
        // The leak-protection preference as it is now.
        std::function<bool()> leakProtect;
        std::function<bool()> held;
        std::function<void(bool)> setHeld;
        std::function<void(std::optional<QString>)> setNotice;
    };

    explicit TrafficHold(Neighbours neighbours);

    // Protection as it is now decides, not as it was at the tap: with it on,
    // traffic is held and the flag says so; with it off, a guard the engine
    // engaged by itself under the older choice is released at once. Runs
    // detached.
    void holdIfProtecting();
    // Runs `step`, a hold asked for by `askedBy`, counted among those a new
    // attempt waits for.
    Task<void> counted(Liveness::Guard askedBy, Step step);
    // Returns once no hold is in flight.
    Task<void> settled();
    // While traffic is held, a failed line is torn down by holding again: a
    // disconnect would release the guard in the middle of a protected
    // recovery.
    Task<void> tearDown();
    // The engine lets traffic through once a tunnel is up, also one a
    // recovery brought back under its hold: the flag follows.
    void endOnceUp();
    // The engine holds traffic by itself that the flag does not show yet.
    bool unannounced() const;

private:
    Task<void> holdOrRelease();
    Task<void> holdFor(Liveness::Guard askedBy);
    Task<void> releaseFor(Liveness::Guard askedBy);

    Neighbours m_neighbours;
    int m_inFlight = 0;
    Completion<void> m_settled;
};

} // namespace zm::connection
