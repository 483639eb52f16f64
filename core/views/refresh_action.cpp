/*
 * Runs one refresh at a time and reports its span through the running flag, which goes up before
 * the work is awaited and comes down once it ends, even by an exception.
 */
#include "core/views/refresh_action.h"

#include "core/async/detached.h"

namespace zm {

RefreshAction::RefreshAction(Work work, QObject* parent)
    : QObject(parent)
    , m_work(std::move(work)) {}

RefreshAction::~RefreshAction() = default;

void RefreshAction::start() {
    startDetached(run(), QStringLiteral("refresh"));
}

Task<void> RefreshAction::run() {
    if (m_running || !m_work)
        co_return;
    setRunning(true);
    // Taken before the await, because this object may be gone when the work ends; a stale guard
    // returns before any member is touched.
    const auto guard = m_liveness.guard();
    try {
        co_await m_work();
    } catch (...) {
        // The page shows what the reload left; the indicator only has to end.
    }
    if (guard.stale())
        co_return;
    setRunning(false);
}

void RefreshAction::setRunning(bool running) {
    if (std::exchange(m_running, running) != running)
        emit runningChanged();
}

} // namespace zm

#include "moc_refresh_action.cpp"
