#pragma once

#include "core/async/virtual_clock.h"
#include "core/json/json.h"
#include "core/state/provider_container.h"
#include "core/storage/session.h"
#include "features/connection/controller/connection_controller.h"
#include "features/connection/prefs/connection_preferences.h"
#include "features/nodes/data/node_item.h"
#include "tests/support/connection/connection_recorder.h"
#include "tests/support/connection/fake_connect_service.h"
#include "tests/support/fake_stores.h"
#include "tests/support/vpn/fake_vpn_engine.h"

#include <memory>
#include <optional>
#include <ostream>

namespace zm::connection::test {

// How often the controller polls a handshake: the step the tests move the clock by.
inline constexpr Millis kPoll = ConnectionController::kHandshakePoll;

// One line of a test catalogue.
nodes::NodeItem ownNode(const QString& id, const QString& country = QStringLiteral("JP"),
                        const QString& name = {});
nodes::NodeItem leasedLine(const QString& id, const QString& country = QStringLiteral("JP"));
nodes::NodeItem egressLine(const QString& id, const QString& country = QStringLiteral("HK"));

Session testSession(const QString& accountNo = QStringLiteral("A1000001"),
                    const QString& deviceId = QStringLiteral("dev-1"));

// The connection controller in a container of its own, on the virtual clock,
// with the scripted engine, the fake connect service, a catalogue and an
// account summary the test sets, in-memory stores and the app's reset hooks.
// Signed in with testSession() unless told otherwise.
class ControllerHarness {
public:
    struct Options {
        bool signedIn = true;
        // The engine's events are delivered synchronously unless posted.
        vpn::Delivery delivery = vpn::Delivery::synchronous;
        // A test that brings its own engine.
        std::shared_ptr<vpn::VpnEngine> engine;
    };

    ControllerHarness();
    explicit ControllerHarness(Options options);
    ~ControllerHarness();

    VirtualClock& clock() { return *m_clock; }
    vpn::test::FakeVpnEngine& engine() { return *m_fakeEngine; }
    FakeConnectService& service() { return *m_service; }
    ProviderContainer& container() { return *m_container; }
    ConnectionRecorder& recorder() { return *m_recorder; }
    std::shared_ptr<ConnectionController> controller();

    // The catalogue every fetch returns from now on; `fetches` counts them.
    void setCatalogue(nodes::NodeList lines) { m_catalogue = std::move(lines); }
    int fetches() const { return m_fetches; }
    void setSummary(json::Json summary);
    void setBlockedReason(const QString& reason);

    // Stores the session and lets the session controller read it again (no
    // reset of the connection state).
    void signIn(const Session& session);
    void signOut();
    void select(std::optional<QString> lineId);
    std::optional<QString> selected();
    void setPreferences(bool autoRecover, bool leakProtect);
    void setProtocol(ProtocolPreference protocol);

    // Starts the ring button's action without waiting for it; true in
    // `done` once it has returned.
    std::shared_ptr<bool> toggle();
    std::shared_ptr<bool> disconnect();
    // Runs what is due now, then moves time on.
    void settle();
    void advance(Millis step);

    vpn::VpnStatus state();
    std::optional<vpn::VpnFailure> failure();
    std::optional<QString> notice();
    bool held();

private:
    std::shared_ptr<VirtualClock> m_clock;
    std::shared_ptr<vpn::test::FakeVpnEngine> m_fakeEngine;
    std::shared_ptr<vpn::VpnEngine> m_engine;
    std::shared_ptr<FakeConnectService> m_service;
    std::shared_ptr<zm::test::FakeSecureStore> m_secure;
    std::shared_ptr<zm::test::FakePreferencesStore> m_prefs;
    nodes::NodeList m_catalogue;
    int m_fetches = 0;
    json::Json m_summary = json::Json::object();
    std::unique_ptr<ProviderContainer> m_container;
    std::unique_ptr<ConnectionRecorder> m_recorder;
};

} // namespace zm::connection::test

// Readable texts in test failures.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
