#pragma once

#include <QAbstractSocket>

namespace zm {

// True when the system already holds the peer's end of the connection, a
// reset, or bytes for it, even where Qt has not noticed yet (its socket
// notifier runs at a later loop turn). Reads nothing and never blocks; a
// socket without a system descriptor counts as quiet.
bool peerEndedOrSent(const QAbstractSocket& socket);

} // namespace zm
