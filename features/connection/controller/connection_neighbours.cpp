/*
 * Gives the connection controller its access to shared application state through the container
 * reference that bind stores. bind has to run before the rest, because apart from api() the
 * methods dereference that reference unchecked. Session, service and catalogue are also cached in
 * members, while preferences, selection, failure and notice are read from the container at the
 * time of the call. The setters for failure, notice and the held flag drop their write once the
 * build is disposed.
 */
#include "features/connection/controller/connection_neighbours.h"

#include "core/async/detached.h"
#include "core/providers/core_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/data/connection_api.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/prefs/node_shortcuts_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/session/state/session_controller.h"

#include <utility>

namespace zm::connection {

using nodes::NodeList;
using vpn::VpnFailure;

ConnectionNeighbours::ConnectionNeighbours(std::function<bool()> disposed)
    : m_disposed(std::move(disposed)) {}

void ConnectionNeighbours::bind(Ref& ref) {
    m_ref = ref;
    m_engine = ref.watch(vpnEngineProvider);
    m_clock = ref.read(clockProvider);
}

// Seeds the session from the provider's present value, then follows it. A settled value replaces
// the session, even when that value is an empty optional. With no value, loading keeps the
// previous session and a settled error clears it.
void ConnectionNeighbours::followLogin() {
    const Ref& ref = *m_ref;
    const auto sessionNow = ref.read(sessionProvider);
    m_session = sessionNow.valueOrNull() ? *sessionNow.valueOrNull() : std::nullopt;
    ref.listen(sessionProvider, [this](const auto&, const auto& next) {
        if (next.valueOrNull())
            m_session = *next.valueOrNull();
        else if (!next.isLoading())
            m_session.reset();
    });
    // The baseline that selectionForgotten compares with; a later epoch means the selection was
    // forgotten after this point.
    m_selectionEpoch = ref.read(selectedNodeEpochProvider);
}

// The result is null if the build was disposed before the first call, as nothing was cached by
// then.
std::shared_ptr<ConnectionApi> ConnectionNeighbours::api() {
    if (!m_disposed() && m_ref)
        m_api = m_ref->read(connectionApiProvider);
    return m_api;
}

Task<std::optional<Session>> ConnectionNeighbours::awaitSession() {
    co_return co_await m_ref->future(sessionProvider);
}

ConnectionPreferences ConnectionNeighbours::preferences() const {
    return m_ref->read(effectiveConnectionPreferencesProvider);
}

bool ConnectionNeighbours::leakProtect() const {
    try {
        return preferences().leakProtect();
    } catch (...) {
        return ConnectionPreferences().leakProtect();
    }
}

std::optional<QString> ConnectionNeighbours::selectedId() const {
    return m_ref->read(selectedNodeProvider);
}

void ConnectionNeighbours::select(const QString& lineId) {
    // The flag is up just while the write runs, so code reacting inside it can ask selecting().
    // Swallowing the exception guarantees that the flag comes down again.
    m_selecting = true;
    try {
        m_ref->set(selectedNodeProvider, std::optional<QString>(lineId));
    } catch (...) {
    }
    m_selecting = false;
}

bool ConnectionNeighbours::selectionForgotten() const {
    try {
        return m_ref->read(selectedNodeEpochProvider) != m_selectionEpoch;
    } catch (...) {
        // An epoch that cannot be read counts as forgotten.
        return true;
    }
}

Task<NodeList> ConnectionNeighbours::fetchCatalogue() {
    // The copy lives in the coroutine frame, so a later bind cannot replace the reference during
    // the wait.
    const Ref ref = *m_ref;
    co_return co_await ref.invalidate(nodes::nodesProvider);
}

Task<NodeList> ConnectionNeighbours::settledCatalogue() {
    const Ref ref = *m_ref;
    co_return co_await ref.future(nodes::nodesProvider);
}

void ConnectionNeighbours::rememberLines(const NodeList& lines) {
    m_knownLines = lines;
    vpn::LineHosts hosts;
    // Of three lines, one unavailable and one without a host, the engine is told of a single host
    // while m_knownLines keeps all three.
    for (const auto& line : lines)
        if (line.available && line.host)
            hosts.append(vpn::LineHost{line.id, *line.host});
    m_engine->noteLineHosts(std::move(hosts));
}

void ConnectionNeighbours::rememberRecent(const QString& lineId) {
    try {
        const auto shortcuts = m_ref->notifier(nodeShortcutsProvider);
        // Runs detached with its own error handler; the surrounding try covers what throws before
        // the task has started.
        startDetached(shortcuts->recordRecent(lineId), [](std::exception_ptr) {});
    } catch (...) {
        // Recents are a convenience; a failure to note one changes nothing.
    }
}

std::optional<VpnFailure> ConnectionNeighbours::failure() const {
    return m_ref->read(connectionFailureProvider);
}

void ConnectionNeighbours::setFailure(std::optional<VpnFailure> failure) {
    if (!m_disposed())
        m_ref->set(connectionFailureProvider, std::move(failure));
}

std::optional<QString> ConnectionNeighbours::notice() const {
    return m_ref->read(connectionNoticeProvider);
}

void ConnectionNeighbours::setNotice(std::optional<QString> text) {
    // Empty text is stored as no notice, so readers have one form of absence to test.
    if (!m_disposed())
        m_ref->set(connectionNoticeProvider, text && text->isEmpty() ? std::nullopt : std::move(text));
}

bool ConnectionNeighbours::trafficHeld() const {
    return m_ref->read(trafficHeldProvider);
}

void ConnectionNeighbours::setTrafficHeld(bool held) {
    if (!m_disposed())
        m_ref->set(trafficHeldProvider, held);
}

} // namespace zm::connection
