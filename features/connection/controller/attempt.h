#pragma once

// Private to the connection controller's sources.

#include "core/errors/errors.h"
#include "features/connection/controller/connection_controller.h"

namespace zm::connection {

// One connect attempt: what it took at its start and what it learnt on the
// way, checked after every await.
struct ConnectionController::Attempt {
    explicit Attempt(Liveness::Guard g)
        : guard(g) {}

    Liveness::Guard guard; // the attempt counter's value this attempt took
    bool user = false;
    bool demo = false;
    bool egress = false;
    std::optional<QString> selectedId;
    std::optional<Session> session;
    QString protocol;
};

struct ConnectionController::OpenedLine {
    nodes::NodeItem line;
    vpn::ConnectProfilePtr profile;
};

// Raised by a step that finds its attempt superseded: the attempt ends
// without publishing or reporting anything. Never shown, mapped or reported.
class AttemptAborted {};

inline bool isAborted(std::exception_ptr error) {
    return errorIs<AttemptAborted>(error);
}

} // namespace zm::connection
