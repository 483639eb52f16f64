#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/traffic_guard.h"

#include <QString>

#include <memory>

namespace zm::vpn {

// The traffic guard as the engine holds it while a tunnel recovers: engaged
// when a tunnel is lost with leak protection on, or when the caller holds
// traffic, and released by the check that confirms the next tunnel. While
// engaged, only the client and its tunnel programs reach the network.
class RecoveryGuard {
public:
    // `programPath` is the running client; the folders hold xray.exe and
    // wireguard.exe.
    RecoveryGuard(std::shared_ptr<TrafficGuard> guard, std::shared_ptr<const PlatformPaths> paths,
                  QString programPath);
    RecoveryGuard(const RecoveryGuard&) = delete;
    RecoveryGuard& operator=(const RecoveryGuard&) = delete;

    bool leakProtect() const { return m_leakProtect; }
    void setLeakProtect(bool leakProtect) { m_leakProtect = leakProtect; }
    // True while a hold this guard engaged stands: every hold of the
    // engine's guard is engaged here.
    bool engaged() const { return m_engaged; }

    // Holds traffic; false with leak protection off, once disposed, or when
    // the guard could not be held.
    Task<bool> engage();
    // Lifts a hold this guard engaged: a tunnel is confirmed.
    void releaseEngaged();
    // Lifts the traffic guard, whoever holds it.
    void release();
    // Lifts the guard and engages it no more.
    void dispose();

private:
    QStringList programs() const;

    std::shared_ptr<TrafficGuard> m_guard;
    std::shared_ptr<const PlatformPaths> m_paths;
    QString m_programPath;
    bool m_leakProtect = true;
    bool m_engaged = false;
    bool m_disposed = false;
    Liveness m_liveness;
};

} // namespace zm::vpn
