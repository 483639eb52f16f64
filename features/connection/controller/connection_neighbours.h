#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/state/provider_container.h"
#include "core/storage/session.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/nodes/data/node_item.h"
#include "platform/vpn/contract/vpn_engine.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zm::connection {

class ConnectionApi;

// One build's view of the connection controller's neighbours: the engine,
// the clock, the service, the signed-in login, the selection, the catalogue,
// and what the home screen reads besides the status (the failure, the notice
// and the traffic-held flag). Once the build is disposed, nothing is
// written.
class ConnectionNeighbours {
public:
    explicit ConnectionNeighbours(std::function<bool()> disposed);

    // A new build: its container, its engine and its clock.
    void bind(Ref& ref);
    // Follows the signed-in login from here on, and notes the selection's
    // epoch.
    void followLogin();
    const Ref& ref() const { return *m_ref; }

    const std::shared_ptr<vpn::VpnEngine>& engine() const { return m_engine; }
    const std::shared_ptr<Clock>& clock() const { return m_clock; }
    // The service of the current build; the last one read once disposed.
    std::shared_ptr<ConnectionApi> api();
    std::optional<Session> session() const { return m_session; }
    Task<std::optional<Session>> awaitSession();

    ConnectionPreferences preferences() const;
    // The leak-protection preference now; the default when unreadable.
    bool leakProtect() const;

    std::optional<QString> selectedId() const;
    // Selects `lineId` as the controller's own change, which is no user's.
    void select(const QString& lineId);
    bool selecting() const { return m_selecting; }
    // The selection was forgotten since the build (a sign-out or a session
    // loss whose reset follows).
    bool selectionForgotten() const;

    // A fresh catalogue, and the catalogue as it settles next.
    Task<nodes::NodeList> fetchCatalogue();
    Task<nodes::NodeList> settledCatalogue();
    // The catalogue last fetched; the engine learns its lines' hosts.
    const nodes::NodeList& knownLines() const { return m_knownLines; }
    void rememberLines(const nodes::NodeList& lines);
    // Notes a line among the recent ones.
    void rememberRecent(const QString& lineId);

    std::optional<vpn::VpnFailure> failure() const;
    void setFailure(std::optional<vpn::VpnFailure> failure);
    std::optional<QString> notice() const;
    void setNotice(std::optional<QString> notice);
    bool trafficHeld() const;
    void setTrafficHeld(bool held);

private:
    std::function<bool()> m_disposed;
    std::optional<Ref> m_ref;
    std::shared_ptr<vpn::VpnEngine> m_engine;
    std::shared_ptr<ConnectionApi> m_api;
    std::shared_ptr<Clock> m_clock;
    // Kept here so that the dispose step needs no read of the container.
    std::optional<Session> m_session;
    int m_selectionEpoch = 0;
    bool m_selecting = false;
    nodes::NodeList m_knownLines;
};

} // namespace zm::connection
