/*
 * Runs the connection controller in a provider container whose clock, stores, engine, API calls,
 * node catalogue and account summary are replaced by objects the harness also holds, so a test
 * scripts a fake, acts, and reads the outcome back through the container. Test code is synchronous
 * while the controller works in coroutines, so the harness moves work on by settling or advancing
 * the virtual clock. Sign-in, sign-out and preference changes are pumped through runNow before
 * they return, whereas toggle and disconnect settle once and hand back a flag that may still be
 * false.
 */
#include "tests/support/connection/controller_harness.h"

#include "core/async/detached.h"
#include "core/providers/core_providers.h"
#include "features/common/data/api_calls_provider.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/session/state/session_controller.h"

namespace zm::connection::test {

using nodes::NodeItem;

// An empty name is derived from the id: ownNode("7") yields the name "Node 7" and the host
// n7.example.net.
NodeItem ownNode(const QString& id, const QString& country, const QString& name) {
    NodeItem line;
    line.id = id;
    line.name = name.isEmpty() ? QStringLiteral("Node ") + id : name;
    line.countryCode = country;
    line.region = QStringLiteral("Asia");
    line.available = true;
    line.host = QStringLiteral("n%1.example.net").arg(id);
    line.port = 443;
    line.load = 10;
    line.protocols = {QStringLiteral("WIREGUARD")};
    return line;
}

NodeItem leasedLine(const QString& id, const QString& country) {
    NodeItem line;
    line.id = id;
    line.name = QStringLiteral("Leased ") + id;
    line.countryCode = country;
    line.region = QStringLiteral("ASIA");
    line.available = true;
    line.host = QStringLiteral("%1.quenta.example").arg(id);
    line.port = 51820;
    line.protocols = {QStringLiteral("WIREGUARD")};
    return line;
}

// Host, port and region keep the defaults of NodeItem here, unlike in the two builders above.
NodeItem egressLine(const QString& id, const QString& country) {
    NodeItem line;
    line.id = id;
    line.name = QStringLiteral("Egress ") + id;
    line.countryCode = country;
    line.available = true;
    line.protocols = {QStringLiteral("VLESS")};
    line.supportsUdp = true;
    return line;
}

// The access value carries the account number, as in access-A1000001, so sessions of two accounts
// differ in it; two devices of one account differ only in deviceId.
Session testSession(const QString& accountNo, const QString& deviceId) {
    return Session{accountNo, deviceId, QStringLiteral("access-") + accountNo, QStringLiteral("refresh"), {}};
}

ControllerHarness::ControllerHarness()
    : ControllerHarness(Options{}) {}

ControllerHarness::ControllerHarness(Options options)
    : m_clock(std::make_shared<VirtualClock>())
    , m_secure(std::make_shared<zm::test::FakeSecureStore>())
    , m_prefs(std::make_shared<zm::test::FakePreferencesStore>()) {
    // Built even when the test brings its own engine, so that engine() has an object to return;
    // the container is then given options.engine instead of this fake.
    m_fakeEngine = std::make_shared<vpn::test::FakeVpnEngine>(options.delivery);
    m_engine = options.engine ? options.engine : m_fakeEngine;
    // The service keeps a plain reference to the clock, which must outlive it: m_clock is declared
    // first in the class and so is destroyed last.
    m_service = std::make_shared<FakeConnectService>(*m_clock);

    std::vector<Override> overrides = connectionOverrides();
    overrides.push_back(clockProvider.overrideWithValue(m_clock));
    overrides.push_back(secureStoreProvider.overrideWithValue(m_secure));
    overrides.push_back(preferencesStoreProvider.overrideWithValue(m_prefs));
    overrides.push_back(vpnEngineProvider.overrideWith([this](Ref& ref) {
        ref.onDispose([engine = m_engine] { engine->dispose(); });
        return m_engine;
    }));
    overrides.push_back(data::apiCallsProvider.overrideWithValue(m_service));
    // The catalogue is read at fetch time. setCatalogue does not invalidate this provider, so a
    // list already fetched stays until something else causes a new fetch.
    overrides.push_back(nodes::nodesProvider.overrideWith([this](Ref&) -> Task<nodes::NodeList> {
        ++m_fetches;
        co_return nodes::NodeList(m_catalogue); // a copy: the task moves from what it returns
    }));
    // Copied for the same reason as the catalogue: a second read must find m_summary intact.
    overrides.push_back(
        meProvider.overrideWith([this](Ref&) -> Task<json::Json> { co_return json::Json(m_summary); }));
    m_container = std::make_unique<ProviderContainer>(std::move(overrides));
    m_recorder = std::make_unique<ConnectionRecorder>(*m_container, *m_clock);
    if (options.signedIn)
        signIn(testSession());
    settle();
}

// The recorder was built on the container, so it goes first. The last settle runs whatever the
// disposal left on the clock while the fakes are still alive.
ControllerHarness::~ControllerHarness() {
    m_recorder.reset();
    m_container.reset();
    m_clock->settle();
}

std::shared_ptr<ConnectionController> ControllerHarness::controller() {
    (void)m_container->read(connectionControllerProvider);
    return m_container->notifier(connectionControllerProvider);
}

// The new summary is stored before the invalidation, so a rebuild of the provider cannot pick up
// the old one.
void ControllerHarness::setSummary(json::Json summary) {
    m_summary = std::move(summary);
    m_container->invalidate(meProvider);
}

// Replaces the whole summary, so fields from an earlier setSummary are gone.
void ControllerHarness::setBlockedReason(const QString& reason) {
    setSummary({{"entitlement", {{"blocked_reason", json::toStd(reason)}}}});
}

namespace {
// Runs a coroutine of the test to its end on the virtual clock.
template <typename F> void runNow(VirtualClock& clock, F&& work) {
    // Shared with the coroutine, which may still be suspended when the loop below gives up and
    // this function returns.
    auto done = std::make_shared<bool>(false);
    // The outer lambda captures nothing and takes the work by value, because parameters are kept
    // in the coroutine frame. The captures of the work thus live until it finishes, not just until
    // the end of this statement.
    startDetached(
        [](auto w, std::shared_ptr<bool> d) -> Task<void> {
            co_await w();
            *d = true;
        }(std::forward<F>(work), done),
        QStringLiteral("test step"));
    // The bound of 100 rounds keeps work that does not complete from hanging the test; the
    // function then returns with the flag still false.
    for (int i = 0; i < 100 && !*done; ++i)
        clock.settle();
}
} // namespace

void ControllerHarness::signIn(const Session& session) {
    auto store = m_container->read(sessionStoreProvider);
    runNow(*m_clock, [store, session]() -> Task<void> { co_await store->saveSession(session); });
    // Must follow the completed save, or the provider could load the previous session again.
    m_container->invalidate(sessionProvider);
    // Waits for the reload, so the caller finds the new session in place.
    runNow(*m_clock, [this]() -> Task<void> { co_await m_container->future(sessionProvider); });
}

// Goes through the session controller, not the store as signIn does, so its own sign-out steps
// run.
void ControllerHarness::signOut() {
    auto session = m_container->notifier(sessionProvider);
    runNow(*m_clock, [session]() -> Task<void> { co_await session->signOut(); });
}

void ControllerHarness::select(std::optional<QString> lineId) {
    m_container->set(selectedNodeProvider, std::move(lineId));
}

std::optional<QString> ControllerHarness::selected() {
    return m_container->read(selectedNodeProvider);
}

void ControllerHarness::setPreferences(bool autoRecover, bool leakProtect) {
    auto preferences = m_container->notifier(connectionPreferencesProvider);
    runNow(*m_clock, [preferences, autoRecover, leakProtect]() -> Task<void> {
        co_await preferences->setAutoRecover(autoRecover);
        co_await preferences->setLeakProtect(leakProtect);
    });
}

void ControllerHarness::setProtocol(ProtocolPreference protocol) {
    auto preferences = m_container->notifier(connectionPreferencesProvider);
    runNow(*m_clock,
           [preferences, protocol]() -> Task<void> { co_await preferences->setProtocol(protocol); });
}

// The coroutine holds its own share of the controller while suspended. With a hung service call
// the flag is still false on return; resume the call, settle, and look at it again.
std::shared_ptr<bool> ControllerHarness::toggle() {
    auto done = std::make_shared<bool>(false);
    startDetached(
        [](std::shared_ptr<ConnectionController> c, std::shared_ptr<bool> d) -> Task<void> {
            co_await c->toggle();
            *d = true;
        }(controller(), done),
        QStringLiteral("toggle"));
    settle();
    return done;
}

// Works like toggle and does not wait either, so it can be started while a toggle is still
// pending.
std::shared_ptr<bool> ControllerHarness::disconnect() {
    auto done = std::make_shared<bool>(false);
    startDetached(
        [](std::shared_ptr<ConnectionController> c, std::shared_ptr<bool> d) -> Task<void> {
            co_await c->disconnect();
            *d = true;
        }(controller(), done),
        QStringLiteral("disconnect"));
    settle();
    return done;
}

void ControllerHarness::settle() {
    m_clock->settle();
}

void ControllerHarness::advance(Millis step) {
    m_clock->advance(step);
}

// This getter and those below read the container at the moment of the call; settle first if work
// is still due.
vpn::VpnStatus ControllerHarness::state() {
    return m_container->read(connectionControllerProvider);
}

std::optional<vpn::VpnFailure> ControllerHarness::failure() {
    return m_container->read(connectionFailureProvider);
}

std::optional<QString> ControllerHarness::notice() {
    return m_container->read(connectionNoticeProvider);
}

bool ControllerHarness::held() {
    return m_container->read(trafficHeldProvider);
}

} // namespace zm::connection::test
