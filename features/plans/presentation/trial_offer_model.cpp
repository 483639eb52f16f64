/*
 * Derives the trial card from three sources: the account summary, the trial status and the grant
 * of a claim made here. Each change of a watched provider runs update, which recomputes mode and
 * texts from scratch and signals only a difference. A claim invalidates the providers, stores the
 * grant and calls update itself.
 */
#include "features/plans/presentation/trial_offer_model.h"

#include "core/network/api/api_exception.h"
#include "features/common/data/service_time.h"
#include "features/session/state/session_controller.h"
#include "features/trial/data/trial_providers.h"

namespace zm::plans {
namespace {

// The summary, or its last value while it reloads, reports no plan.
bool withoutPlan(const AsyncValue<session::AccountSummary>& me) {
    // Without any summary the answer is false, so no offer appears before the account is known.
    const session::AccountSummary* summary = me.valueOrNull();
    return summary && summary->entitlement.blockedReason == session::BlockedReason::noPlan;
}

} // namespace

TrialOfferModel::TrialOfferModel(const ui::PageScope& scope, QObject* parent)
    : PageModel(scope, parent) {
    m_me = container().watch(accountSummaryProvider, [this](const auto&, const auto&) { update(); });
    // Sets the first state from what the summary holds now; the watch covers later changes.
    update();
}

TrialOfferModel::~TrialOfferModel() = default;

void TrialOfferModel::update() {
    Mode mode = Mode::None;
    QString title, body;
    // The order of the branches is the precedence: an account not known to lack a plan hides the
    // card, even after a claim; then a grant wins over the status. Both drop the status watch,
    // which they don't need.
    if (!withoutPlan(m_me.value())) {
        m_status.reset();
    } else if (m_grant) {
        m_status.reset();
        mode = Mode::Granted;
        if (m_grant->active) {
            title = QStringLiteral("试用已开通");
            body = QStringLiteral("到 ") + data::formatShortLocal(m_grant->expireAt) +
                   QStringLiteral(" 结束。不限流量，") + QString::number(m_grant->deviceLimit) +
                   QStringLiteral(" 台设备。");
        } else {
            title = QStringLiteral("试用已经结束");
            body = QStringLiteral("到期时间是 ") + data::formatShortLocal(m_grant->expireAt) +
                   QStringLiteral("，不会再延长。");
        }
    } else {
        // Watched only once an account without a plan needs it, and kept over later updates
        // instead of being made anew each time.
        if (!m_status)
            m_status =
                container().watch(trial::trialStatusProvider, [this](const auto&, const auto&) { update(); });
        const auto status = m_status->value();
        // A failed status check still shows the offer, leaving the decision to the claim itself.
        if (status.hasError() || (status.hasValue() && status.valueOrNull()->eligible)) {
            mode = Mode::Offer;
            title = QStringLiteral("新用户免费试用 24 小时");
            body = QStringLiteral("不限流量，最多 3 台设备。每个账户和每台设备只能领一次。");
        } else if (status.hasValue()) {
            // Any other reason for not being eligible leaves the mode at None, so no card shows.
            if (status.valueOrNull()->reason == QStringLiteral("DISABLED"))
                mode = Mode::Disabled;
        } else {
            mode = Mode::Loading;
        }
    }
    if (mode == m_mode && title == m_title && body == m_body)
        return;
    m_mode = mode;
    m_title = title;
    m_body = body;
    emit changed();
}

void TrialOfferModel::claim() {
    launch(runClaim(), QStringLiteral("trial claim"));
}

Task<void> TrialOfferModel::runClaim() {
    // A second call during a running claim ends here, so one view sends one claim at a time.
    if (m_claiming)
        co_return;
    const auto view = alive();
    // The app's container outlives this view: both are read again after a
    // claim even when the view has gone meanwhile.
    ProviderContainer& providers = container();
    m_claiming = true;
    m_errorText.clear();
    emit changed();
    try {
        auto api = providers.read(trial::trialApiProvider);
        const trial::TrialGrant grant = co_await api->claim();
        (void)providers.invalidate(meProvider);
        (void)providers.invalidate(trial::trialStatusProvider);
        if (!view.alive())
            co_return;
        // Members are written only after the check that the view is alive; the handlers below keep
        // the same rule.
        m_grant = grant;
    } catch (const ApiException& error) {
        if (!view.alive())
            co_return;
        m_errorText = error.message();
    } catch (...) {
        if (!view.alive())
            co_return;
        m_errorText = QStringLiteral("没能开通试用，请重试");
    }
    m_claiming = false;
    // Needed besides update, which stays silent when only the claiming flag or the error text has
    // changed.
    emit changed();
    update();
}

} // namespace zm::plans

#include "moc_trial_offer_model.cpp"
