/*
 * Turns changes of four connection providers into one time-stamped list of texts that tests can
 * query. The constructor subscribes to each provider, and every listener passes its text to add(),
 * which stamps it. All kinds share that list, so their relative order is kept, and the queries
 * tell them apart by text alone.
 */
#include "tests/support/connection/connection_recorder.h"

#include "features/connection/controller/connection_providers.h"

namespace zm::connection::test {

namespace {
// Indexed by the numeric value of vpn::VpnStatus, so the order has to match that enum.
const QStringList kStates{QStringLiteral("disconnected"),  QStringLiteral("connecting"),
                          QStringLiteral("connected"),     QStringLiteral("reconnecting"),
                          QStringLiteral("disconnecting"), QStringLiteral("error")};
}

ConnectionRecorder::ConnectionRecorder(ProviderContainer& container, const Clock& clock)
    : m_clock(clock) {
    // The listeners capture this, so the recorder must stay at one address while subscribed.
    m_subscriptions.push_back(container.listen(
        connectionControllerProvider, [this](auto, vpn::VpnStatus next) { add(kStates[int(next)]); }));
    m_subscriptions.push_back(
        container.listen(connectionFailureProvider, [this](const auto&, const auto& next) {
            add(QStringLiteral("failure ") +
                (next ? vpn::failureCodeText(next->code()) : QStringLiteral("none")));
        }));
    m_subscriptions.push_back(
        container.listen(connectionNoticeProvider, [this](const auto&, const auto& next) {
            add(QStringLiteral("notice ") + next.value_or(QStringLiteral("none")));
        }));
    m_subscriptions.push_back(container.listen(trafficHeldProvider, [this](bool, bool next) {
        add(QStringLiteral("held ") + (next ? QStringLiteral("true") : QStringLiteral("false")));
    }));
}

void ConnectionRecorder::add(QString what) {
    m_entries.push_back(Entry{m_clock.monotonicMs(), std::move(what)});
}

QStringList ConnectionRecorder::texts(const QString& prefix) const {
    QStringList out;
    for (const auto& e : m_entries)
        if (e.what.startsWith(prefix))
            out.append(e.what);
    return out;
}

QStringList ConnectionRecorder::states() const {
    QStringList out;
    // Matches whole texts, which leaves out entries such as "held true".
    for (const auto& e : m_entries)
        if (kStates.contains(e.what))
            out.append(e.what);
    return out;
}

qint64 ConnectionRecorder::firstAt(const QString& what) const {
    for (const auto& e : m_entries)
        if (e.what == what)
            return e.atMs;
    return -1;
}

} // namespace zm::connection::test
