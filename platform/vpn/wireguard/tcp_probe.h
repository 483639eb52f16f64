#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"

#include <QString>

#include <optional>

namespace zm::vpn {

// Times one TCP connect.
class TcpProbe {
public:
    virtual ~TcpProbe() = default;
    // Whole milliseconds until the connection stood, at most `limit`; none
    // on failure or time-out. The connection is closed at once.
    virtual Task<std::optional<qint64>> connectMs(QString host, int port, Millis limit) = 0;
};

// QTcpSocket, timed and limited on the clock.
class QtTcpProbe final : public TcpProbe {
public:
    explicit QtTcpProbe(Clock& clock);
    Task<std::optional<qint64>> connectMs(QString host, int port, Millis limit) override;

private:
    Clock& m_clock;
};

} // namespace zm::vpn
