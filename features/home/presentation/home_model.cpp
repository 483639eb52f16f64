/*
 * Backs the home screen: it gathers connection, account, preference and line state from providers
 * and turns it into texts, colours and flags. A change in any watched provider runs refresh(),
 * which copies the values first and then updates the line card, the stats subscription, the
 * signals, the ticker and the one-time auto-connect, in that order. While the page is off screen,
 * signals are held back and the ticker is stopped. User actions run as tasks that check, after
 * awaiting, whether the page still exists before they touch it.
 */
#include "features/home/presentation/home_model.h"

#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/state/provider_container.h"
#include "core/ui/routes.h"
#include "core/views/support_sheet.h"
#include "features/common/data/service_time.h"
#include "features/connection/controller/connection_providers.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/selection/selected_node.h"
#include "features/home/presentation/home_rules.h"
#include "features/home/presentation/ring_painter.h"
#include "features/nodes/data/nodes_providers.h"
#include "features/session/labels/account_summary.h"
#include "features/session/state/session_controller.h"
#include "features/trial/data/trial_api.h"
#include "features/trial/data/trial_providers.h"

#include <QMetaObject>

#include <algorithm>

namespace zm::home {

using vpn::VpnStatus;

namespace {
class ControllerConnection final : public HomeConnection {
public:
    explicit ControllerConnection(std::shared_ptr<connection::ConnectionController> controller)
        : m_controller(std::move(controller)) {}
    Task<void> toggle() override { co_await m_controller->toggle(); }
    Task<void> disconnect() override { co_await m_controller->disconnect(); }

private:
    std::shared_ptr<connection::ConnectionController> m_controller;
};

const QUrl kAccessSheet(QStringLiteral("qrc:/qt/qml/Zomel/Home/AccessSheet.qml"));

// A pending order whose number is safe to put in a route.
QString pendingOrderNo(const session::AccountSummary& me) {
    // An empty text stands for no usable order, both when there is none and when its number is not
    // canonical; openPendingOrder() relies on that.
    return me.pendingOrderNo && isCanonicalOrderNo(*me.pendingOrderNo) ? *me.pendingOrderNo : QString();
}
} // namespace

const Provider<HomeConnection> homeConnectionProvider{[](Ref& ref) -> std::shared_ptr<HomeConnection> {
    return std::make_shared<ControllerConnection>(ref.notifier(connection::connectionControllerProvider));
}};

const ValueProvider<vpn::Stream<vpn::VpnStats>> vpnStatsProvider{
    [](Ref& ref) { return ref.watch(connection::vpnEngineProvider)->stats(); }};

// Auto-connect reads this provider again just before acting, instead of trusting the copy in the
// model.
const ValueProvider<VpnStatus> homeStatusProvider{
    [](Ref& ref) { return ref.watch(connection::connectionControllerProvider); }};

HomeModel::HomeModel(const ui::PageScope& scope)
    : ui::PageModel(scope) {
    // The route table's own checks build pages without providers.
    if (!scope.container)
        return;
    auto& c = container();
    // One callback serves every watch. It ignores the old and new values, since refresh() reads
    // them all again.
    const auto update = [this](const auto&, const auto&) { refresh(); };
    m_statusWatch = c.watch(homeStatusProvider, update);
    m_failureWatch = c.watch(connection::connectionFailureProvider, update);
    m_noticeWatch = c.watch(connection::connectionNoticeProvider, update);
    m_heldWatch = c.watch(connection::trafficHeldProvider, update);
    m_demoWatch = c.watch(connection::vpnDemoModeProvider, update);
    m_motionWatch = c.watch(connection::reduceConnectionMotionProvider, update);
    m_meWatch = c.watch(accountSummaryProvider, update);
    m_prefsWatch = c.watch(connection::connectionPreferencesProvider, update);
    m_selectedWatch = c.watch(connection::selectedNodeProvider, update);
    m_nodesWatch = c.watch(nodes::nodesProvider, update);
    // Has to come after the last watch is set, because refresh() reads every one of them.
    refresh();
}

HomeModel::~HomeModel() = default;

void HomeModel::refresh() {
    m_raw = m_statusWatch.value();
    m_failure = m_failureWatch.value();
    m_notice = m_noticeWatch.value();
    m_trafficHeld = m_heldWatch.value();
    m_demo = m_demoWatch.value();
    m_reduceMotion = m_motionWatch.value();
    m_me = m_meWatch.value();
    const session::AccountSummary* me = m_me.valueOrNull();
    // While the account is not loaded there is no blocked reason, so the page treats the user as
    // not blocked.
    m_reason = me ? me->entitlement.blockedReason : std::nullopt;
    m_orderNo = me ? pendingOrderNo(*me) : QString();
    const std::optional<QString> selected = m_selectedWatch.value();
    // A local copy that keeps the list alive: lines and line point into it and must not be kept
    // beyond this method.
    const AsyncValue<nodes::NodeList> catalogue = m_nodesWatch.value();
    const nodes::NodeList* lines = catalogue.valueOrNull();
    const nodes::NodeItem* line = nullptr;
    if (selected && lines)
        for (const auto& candidate : *lines)
            if (candidate.id == *selected) {
                line = &candidate;
                break;
            }
    // The line stays null when the selected id is not in the list or the list is not there yet;
    // the loading flag is passed along so the card can tell these apart.
    m_line = lineCard(selected, line, catalogue.isLoading(), autoHint(lines));
    // Runs before announce(), so a sample from an ended connection is gone when the view reads the
    // values again. The ticker follows because it depends on that sample too.
    syncStats();
    announce();
    syncTicker();
    maybeAutoConnect();
}

// Off screen, only the need to signal is remembered; setOnScreen() makes up for it with a single
// pair of signals, however many changes were held back.
void HomeModel::announce() {
    if (!m_onScreen) {
        m_unsaid = true;
        return;
    }
    emit changed();
    emit tick();
}

void HomeModel::setOnScreen(bool onScreen) {
    if (m_onScreen == onScreen)
        return;
    m_onScreen = onScreen;
    emit onScreenChanged();
    // The elapsed time moved on meanwhile even when nothing else changed.
    if (onScreen && (std::exchange(m_unsaid, false) || m_sample)) {
        emit changed();
        emit tick();
    }
    // Needed in both directions: hiding the page stops the ticker and showing it may start it
    // again.
    syncTicker();
}

void HomeModel::syncStats() {
    // Any status other than connected, reconnecting included, drops the subscription and the last
    // sample, so old rates and totals are not shown for the next connection.
    if (m_raw != VpnStatus::connected) {
        m_statsSubscription = {};
        m_sample.reset();
        return;
    }
    // refresh() runs on every watched change, so a subscription that is already running is kept.
    if (m_statsSubscription.active())
        return;
    // The guarded pointer turns null when the model is destroyed, so a late sample finds nothing
    // to write to.
    QPointer<HomeModel> self(this);
    m_statsSubscription = container().read(vpnStatsProvider).subscribe([self](const vpn::VpnStats& stats) {
        if (!self)
            return;
        self->m_sample = stats;
        self->announce();
        // The ticker needs a sample, so the first one to arrive on a connected page is what starts
        // it.
        self->syncTicker();
    });
}

void HomeModel::syncTicker() {
    // Uses the displayed status, which also takes the blocked reason, the failure and demo mode
    // into account, not the raw one.
    const bool run = m_onScreen && displayed() == VpnStatus::connected && m_sample;
    if (run && !m_ticker) {
        // Emits tick() without changed(), as only the clock has moved and no watched value has.
        m_ticker = container().read(clockProvider)->every(std::chrono::seconds(1), [this] { emit tick(); });
    } else if (!run && m_ticker) {
        m_ticker.reset();
    }
}

QString HomeModel::elapsed() const {
    if (!m_sample)
        return {};
    // Worked out from the connection time on each call, not counted up, so pauses of the ticker
    // cause no drift. Connected at 12:00:00 and read at 12:01:05 gives 65000 ms.
    const auto now = container().read(clockProvider)->utcNow();
    return formatDuration(std::chrono::milliseconds(m_sample->connectedAt.msecsTo(now)));
}

QString HomeModel::rxRate() const {
    return m_sample ? formatRate(double(m_sample->rxRate)) : QString();
}
QString HomeModel::txRate() const {
    return m_sample ? formatRate(double(m_sample->txRate)) : QString();
}

QString HomeModel::sessionTotal() const {
    if (!m_sample)
        return {};
    // Negative counts become 0 before the cast; -1 would otherwise turn into the largest unsigned
    // value. Sent -1 and received 500 add up to 500.
    const auto count = [](qint64 value) { return static_cast<std::uint64_t>(std::max<qint64>(0, value)); };
    return QStringLiteral("本次流量 ") +
           formatBytes(addSaturating(count(m_sample->txBytes), count(m_sample->rxBytes)));
}

VpnStatus HomeModel::displayed() const {
    // Without a failure, its code and message stay empty. statusWord() builds the same inputs, so
    // a new input has to be added in both places or the word and the colour may disagree.
    StatusInputs in{m_raw, m_reason, std::nullopt, {}, m_demo};
    if (m_failure) {
        in.failureCode = m_failure->code();
        in.failureMessage = m_failure->message();
    }
    return displayedStatus(in);
}

QString HomeModel::statusWord() const {
    StatusInputs in{m_raw, m_reason, std::nullopt, {}, m_demo};
    if (m_failure) {
        in.failureCode = m_failure->code();
        in.failureMessage = m_failure->message();
    }
    return home::statusWord(in);
}

QString HomeModel::statusEyebrow() const {
    return home::statusEyebrow(displayed());
}
QColor HomeModel::statusColour() const {
    return home::statusColour(displayed());
}
QColor HomeModel::eyebrowColour() const {
    return home::eyebrowColour(displayed());
}

bool HomeModel::showFailureCard() const {
    // Blocked here means an error shown as disconnected.
    return m_failure && m_raw == VpnStatus::error && displayed() == VpnStatus::error;
}

bool HomeModel::supportAvailable() const {
    // The container test must come first: a page built without providers has none to pass on.
    return scope().container && zm::supportAvailable(container());
}

void HomeModel::support() {
    launch(showSupportSheet(scope()), QStringLiteral("home support"));
}

bool HomeModel::showNotice() const {
    if (!m_notice)
        return false;
    // A notice is kept but hidden while disconnected. In the error state it shows only as long as
    // traffic is held.
    return m_raw == VpnStatus::connected || m_raw == VpnStatus::connecting ||
           m_raw == VpnStatus::reconnecting || (m_raw == VpnStatus::error && m_trafficHeld);
}

QString HomeModel::planPill() const {
    const session::AccountSummary* me = m_me.valueOrNull();
    // Empty while the account is loading and also while it is blocked.
    return me && !m_reason ? session::planLabel(me->entitlement) : QString();
}

QString HomeModel::accountLine() const {
    const session::AccountSummary* me = m_me.valueOrNull();
    if (!me)
        return {};
    return QStringLiteral("账户 ") + accountNumberText(*me) + QStringLiteral(" · ") +
           session::accountSummaryLine(me->entitlement);
}

bool HomeModel::showRedeem() const {
    // False without a reason, and for any reason other than these two.
    return m_reason == session::BlockedReason::noPlan || m_reason == session::BlockedReason::expired;
}

// Connects at most once per model. As long as the step is wait, the flag stays down and the next
// refresh asks again; any other answer settles the matter for good.
void HomeModel::maybeAutoConnect() {
    if (m_autoConnectTried)
        return;
    const auto& prefs = m_prefsWatch.value();
    const auto* loaded = prefs.valueOrNull();
    const AutoConnect step =
        autoConnectStep(loaded != nullptr, loaded && loaded->autoConnect(), m_reason, m_raw);
    if (step == AutoConnect::wait)
        return;
    // Raised before the call is queued, so further refreshes in between cannot queue a second one.
    // Qt drops the queued call if this object is destroyed first, which is why the lambda can use
    // it directly.
    m_autoConnectTried = true;
    if (step == AutoConnect::giveUp)
        return;
    // After the current change has been delivered to everyone.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Decided on the status of a build: another home screen's connect
            // may have started since, and a toggle would take it down.
            if (container().read(homeStatusProvider) != VpnStatus::disconnected)
                return;
            auto connection = container().read(homeConnectionProvider);
            launch(connection->toggle(), QStringLiteral("home auto-connect"));
        },
        Qt::QueuedConnection);
}

void HomeModel::power() {
    launch(powerTask(), QStringLiteral("home ring"));
}

Task<void> HomeModel::powerTask() {
    // Taken before the await, so that it can tell afterwards whether the page has gone.
    const auto page = alive();
    if (powerStep(m_reason, m_raw) == PowerStep::openSheet) {
        // Reads m_reason without a check, so powerStep() may answer openSheet only when a reason
        // is set.
        openAccessSheet(m_reason->code());
        co_return;
    }
    auto connection = container().read(homeConnectionProvider);
    co_await connection->toggle();
    // From here on the page's own members are used, which is allowed only while it exists.
    if (page.stale())
        co_return;
    // Read from the provider and not from m_failure, which is only as recent as the last refresh.
    // A failure that maps to an access block opens the same sheet as a block known beforehand.
    const auto failure = container().read(connection::connectionFailureProvider);
    if (const auto block = failure ? accessBlockOf(failure->code()) : std::nullopt)
        openAccessSheet(*block);
}

void HomeModel::release() {
    auto connection = container().read(homeConnectionProvider);
    // Asks for a disconnect and not a toggle, so the request cannot turn into a connect if the
    // status has changed.
    launch(connection->disconnect(), QStringLiteral("home release"));
}

void HomeModel::retry() {
    auto connection = container().read(homeConnectionProvider);
    launch(connection->toggle(), QStringLiteral("home retry"));
}

void HomeModel::openAccessSheet(AccessBlock block) {
    // The values handed over are those at the moment of opening. The model itself goes along as
    // home, so the sheet can reach its current state.
    const AccessSheet sheet = accessSheet(block);
    auto* entry = overlays().openSheet(kAccessSheet,
                                       {{QStringLiteral("headline"), sheet.headline},
                                        {QStringLiteral("body"), sheet.body},
                                        {QStringLiteral("trial"), sheet.trial},
                                        {QStringLiteral("plansLabel"), sheet.plansLabel},
                                        {QStringLiteral("redeem"), sheet.redeem},
                                        {QStringLiteral("claiming"), m_claimingTrial},
                                        {QStringLiteral("support"), supportAvailable()},
                                        {QStringLiteral("home"), QVariant::fromValue<QObject*>(this)}},
                                       {.dragHandle = true});
    // Without an entry there is no completion to wait for.
    if (!entry)
        return;
    QPointer<HomeModel> self(this);
    // The lambda captures nothing on purpose: its object dies when this method returns, while
    // parameters are copied into the coroutine and last until it ends.
    auto wait = [](QPointer<HomeModel> model, ui::OverlayEntry* opened) -> Task<void> {
        const QVariant result = co_await opened->completion().wait();
        if (!model)
            co_return;
        // Any other result, an empty one included, matches no action and does nothing.
        const QString action = result.toString();
        if (action == QLatin1String("trial"))
            model->claimTrial();
        else if (action == QLatin1String("plans"))
            model->openPlans();
        else if (action == QLatin1String("redeem"))
            model->openRedeem();
    };
    launch(wait(self, entry), QStringLiteral("home access sheet"));
}

void HomeModel::claimTrial() {
    // Keeps a second claim from starting while one is running; claimTask() raises the flag and
    // lowers it at the end.
    if (m_claimingTrial)
        return;
    launch(claimTask(), QStringLiteral("home trial"));
}

Task<void> HomeModel::claimTask() {
    const auto page = alive();
    // The app's container outlives this page: the summary is read again
    // after a claim even when the page has gone meanwhile.
    ProviderContainer& providers = container();
    m_claimingTrial = true;
    emit changed();
    // Every branch below only picks the text; it is shown in one place, after the check that the
    // page still exists.
    QString snack;
    try {
        auto api = providers.read(trial::trialApiProvider);
        const trial::TrialGrant grant = co_await api->claim();
        (void)providers.invalidate(meProvider);
        // A grant that is not active is reported as already claimed, not as an error.
        snack = grant.active ? QStringLiteral("试用已开通，到 ") + data::formatShortLocal(grant.expireAt)
                             : QStringLiteral("试用已经领过了");
    } catch (const ApiException& error) {
        // An API error brings its own message; anything else thrown gets a fixed text, so no
        // exception leaves the task from the claim itself.
        snack = error.message();
    } catch (...) {
        snack = QStringLiteral("没能开通试用，请重试");
    }
    // If the page has gone, the flag has gone with it and needs no reset.
    if (page.stale())
        co_return;
    overlays().showSnack(snack);
    // Lowered after success and failure alike, so a failed claim can be tried again.
    m_claimingTrial = false;
    emit changed();
}

void HomeModel::openPlans() {
    pushPage(routes::kPlans);
}

void HomeModel::openNodes() {
    pushPage(routes::kNodes);
}

void HomeModel::openRedeem() {
    pushPage(routes::kRedeem);
}

void HomeModel::openSettings() {
    pushPage(routes::kSettings);
}

void HomeModel::openBalance() {
    pushPage(routes::kBalance);
}

void HomeModel::openTraffic() {
    pushPage(routes::kTraffic);
}

void HomeModel::openPendingOrder() {
    if (!m_orderNo.isEmpty())
        pushPage(routes::orderPay(m_orderNo));
}

// The numbers must match the order of the tabs in the view. An index outside 1 to 3 does nothing.
void HomeModel::selectTab(int index) {
    // Tab 0 is this screen.
    switch (index) {
    case 1:
        openPlans();
        break;
    case 2:
        pushPage(routes::kInvite);
        break;
    case 3:
        openSettings();
        break;
    default:
        break;
    }
}

} // namespace zm::home

#include "moc_home_model.cpp"
