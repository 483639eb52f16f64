/*
 * Holds back network traffic except for a list of allowed programs, and remembers whether the hold
 * was taken here. That flag lets a confirmed tunnel lift only such a hold, while a plain release
 * lifts the guard regardless. Disposal is final, also for a hold still being awaited.
 */
#include "platform/vpn/xray/recovery_guard.h"

#include <QFileInfo>
#include <QStringList>

namespace zm::vpn {

RecoveryGuard::RecoveryGuard(std::shared_ptr<TrafficGuard> guard, std::shared_ptr<const PlatformPaths> paths,
                             QString programPath)
    : m_guard(std::move(guard))
    , m_paths(std::move(paths))
    , m_programPath(std::move(programPath)) {}

QStringList RecoveryGuard::programs() const {
    QStringList candidates;
    candidates.append(m_programPath);
    candidates.append(nativePath(m_paths->programFolder(), QStringLiteral("xray.exe")));
    candidates.append(nativePath(m_paths->wireGuardFolder(), QStringLiteral("wireguard.exe")));
    QStringList programs;
    // The files are looked up at each engagement, so a program missing now is left out and one
    // installed later is included.
    for (const QString& candidate : candidates)
        if (!candidate.isEmpty() && QFileInfo(candidate).isFile())
            programs.append(candidate);
    return programs;
}

Task<bool> RecoveryGuard::engage() {
    if (m_disposed || !m_leakProtect)
        co_return false;
    const QStringList allowed = programs();
    const auto alive = m_liveness.guard();
    const auto guard = m_guard;
    const bool held = co_await guard->hold(allowed);
    // The guard is tested first because m_disposed cannot be read once the object is gone.
    if (!alive.alive() || m_disposed) {
        // Disposed meanwhile: nothing may stay held behind it.
        if (held)
            guard->release();
        co_return false;
    }
    if (held)
        m_engaged = true;
    co_return held;
}

void RecoveryGuard::releaseEngaged() {
    if (!m_engaged)
        return;
    m_engaged = false;
    m_guard->release();
}

void RecoveryGuard::release() {
    m_engaged = false;
    m_guard->release();
}

void RecoveryGuard::dispose() {
    // Set before the release, so that an engage still waiting sees it on resuming and undoes its
    // own hold.
    m_disposed = true;
    release();
}

} // namespace zm::vpn
