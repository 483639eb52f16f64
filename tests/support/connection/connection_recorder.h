#pragma once

#include "core/async/clock.h"
#include "core/state/provider_container.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zm::connection::test {

// What the home screen would see of the connection controller: every change
// of its state, the last failure, the notice and the traffic-held flag, each
// with the clock's monotonic time. Entries read "connecting",
// "failure HANDSHAKE_TIMEOUT", "failure none", "notice 已改连 …",
// "notice none", "held true".
class ConnectionRecorder {
public:
    struct Entry {
        qint64 atMs;
        QString what;
    };

    ConnectionRecorder(ProviderContainer& container, const Clock& clock);

    const std::vector<Entry>& entries() const { return m_entries; }
    // The entries' texts, optionally only those starting with `prefix`.
    QStringList texts(const QString& prefix = {}) const;
    // The states only ("connecting", "connected", ...).
    QStringList states() const;
    // When `what` was first recorded; -1 when never.
    qint64 firstAt(const QString& what) const;
    void clear() { m_entries.clear(); }

private:
    void add(QString what);

    const Clock& m_clock;
    std::vector<Entry> m_entries;
    std::vector<Subscription> m_subscriptions;
};

} // namespace zm::connection::test
