/*
 * Maps each route pattern to a builder and provides the router that uses the table. A builder
 * receives the match and the page scope, checks the kind of the extra where the route restricts
 * it, and returns the QML document with an optional model and plain properties. The redirect
 * callback reduces the session to three flags and leaves the decision to sessionRedirect. A
 * listener on the same session provider refreshes the router, so the scope, the session and the
 * route table meet only in the router.
 */
#include "app/shell/app_routes.h"

#include "app/shell/session_redirect.h"
#include "app/shell/session_unavailable_model.h"
#include "app/shell/update_prompt.h"
#include "core/errors/errors.h"
#include "core/ui/routes.h"
#include "features/account/presentation/account_model.h"
#include "features/account/presentation/devices_model.h"
#include "features/auth/presentation/login_model.h"
#include "features/auth/presentation/register_model.h"
#include "features/auth/presentation/reset_password_model.h"
#include "features/auth/presentation/restore_model.h"
#include "features/home/presentation/home_model.h"
#include "features/invite/presentation/invite_model.h"
#include "features/invite/presentation/rewards_model.h"
#include "features/ledger/presentation/ledger_model.h"
#include "features/nodes/presentation/nodes_model.h"
#include "features/onboarding/presentation/onboarding_page.h"
#include "features/orders/presentation/order_confirm_model.h"
#include "features/orders/presentation/pay_model.h"
#include "features/orders/presentation/result_models.h"
#include "features/plans/presentation/plans_model.h"
#include "features/redeem/presentation/redeem_model.h"
#include "features/session/state/session_controller.h"
#include "features/settings/presentation/about_model.h"
#include "features/settings/presentation/connection_settings_model.h"
#include "features/settings/presentation/settings_model.h"
#include "features/traffic/presentation/traffic_model.h"

#include <stdexcept>

namespace zm::shell {

namespace {
QUrl authPage(const QString& name) {
    // The name comes without its extension: "LoginPage" becomes LoginPage.qml in the Auth module's
    // resources.
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Auth/") + name + QStringLiteral(".qml"));
}
} // namespace

PageBuilder page(QUrl qml) {
    // The address is captured by value because the builder outlives this call. Match and scope are
    // ignored, so an extra handed to such a page is neither checked nor reported.
    return [qml](const RouteMatch&, const ui::PageScope&) { return PageBuild{qml, nullptr, {}}; };
}

void checkExtra(const QVariant& extra, ExtraKind kind) {
    // An invalid variant and a null one both count as no extra, which the two optional kinds
    // accept and Text refuses.
    const bool none = !extra.isValid() || extra.isNull();
    // Only the stored type counts and nothing is converted: an empty string still passes as text,
    // while a number is refused even though it could be turned into a string.
    const bool text = extra.typeId() == QMetaType::QString;
    const bool map = extra.typeId() == QMetaType::QVariantMap;
    // An accepted extra returns from inside the switch, so leaving it by break means refusal. For
    // example, a string handed to OptionalMap is neither none nor a map, breaks, and reaches the
    // throw.
    switch (kind) {
    case ExtraKind::Any:
        return;
    case ExtraKind::OptionalText:
        if (none || text)
            return;
        break;
    case ExtraKind::Text:
        if (text)
            return;
        break;
    case ExtraKind::OptionalMap:
        if (none || map)
            return;
        break;
    }
    // Builders call this before they create their model, so a refusal leaves no half-built page
    // behind.
    throw std::invalid_argument("the page was handed an extra of the wrong kind");
}

PageBuilder placeholder(const QString& name, ExtraKind extra) {
    // Name and kind are copied into the builder, which runs long after the caller's reference may
    // have ended. The extra is checked here as on a finished page, so callers that pass the wrong
    // kind show up before the real screen exists.
    return [name, extra](const RouteMatch& match, const ui::PageScope&) {
        checkExtra(match.extra, extra);
        return PageBuild{shellPage(QStringLiteral("PlaceholderPage")),
                         nullptr,
                         {{QStringLiteral("name"), name}, {QStringLiteral("location"), match.location}}};
    };
}

namespace {
QUrl settingsQml(const char* page) {
    return QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Settings/%1.qml").arg(QLatin1String(page)));
}

// The manual update check opens the shell's update prompt.
PageBuilder settingsPage() {
    // This does not go through modelPage because SettingsModel takes a second argument made from
    // the scope. The overlays pointer is dereferenced, so the router must have been given a scope
    // with overlays before this page is built; AppShell::load calls setScope ahead of start for
    // that reason.
    return [](const RouteMatch&, const ui::PageScope& scope) {
        return PageBuild{
            settingsQml("SettingsPage"),
            new settings::SettingsModel(scope, std::make_shared<RootUpdateView>(*scope.overlays)),
            {}};
    };
}
} // namespace

std::vector<Route> appRoutes() {
    // Fills in only the pattern and the builder and leaves the remaining part of Route at its
    // default. The order payment route needs that part, the locations that lie beneath it, and is
    // therefore written out as a Route.
    const auto route = [](QLatin1StringView pattern, PageBuilder build) {
        return Route{pattern, std::move(build)};
    };
    // A modelPage entry without an ExtraKind uses Any and lets every extra through to the builder.
    // Login and password reset accept no extra or a text, and the plan confirmation must be given
    // a text, so opening it by its bare location throws.
    return {
        route(routes::kSplash, page(shellPage(QStringLiteral("ZomelSplash")))),
        route(routes::kSessionUnavailable,
              modelPage<SessionUnavailableModel>(shellPage(QStringLiteral("SessionUnavailablePage")))),
        route(routes::kOnboarding, modelPage<onboarding::OnboardingModel>(onboarding::onboardingPageUrl())),
        // The account-key backup screen is not part of this app; nothing
        // navigates here, and reaching it shows the error page.
        route(routes::kAccountKeyBackup,
              [](const RouteMatch&, const ui::PageScope&) -> PageBuild {
                  // The lambda states its return type because a body that only throws would
                  // otherwise be deduced as returning void and would not fit PageBuilder.
                  throw StateError(QStringLiteral("账户密钥备份页面不可用"));
              }),
        route(routes::kRestore, modelPage<auth::RestoreModel>(authPage(QStringLiteral("RestorePage")))),
        route(routes::kRegister, modelPage<auth::RegisterModel>(authPage(QStringLiteral("RegisterPage")))),
        route(routes::kLogin,
              modelPage<auth::LoginModel>(authPage(QStringLiteral("LoginPage")), ExtraKind::OptionalText)),
        route(routes::kResetPassword,
              modelPage<auth::ResetPasswordModel>(authPage(QStringLiteral("ResetPasswordPage")),
                                                  ExtraKind::OptionalText)),
        route(routes::kHome,
              modelPage<home::HomeModel>(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Home/HomePage.qml")))),
        route(routes::kNodes,
              modelPage<nodes::NodesModel>(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Nodes/NodesPage.qml")))),
        route(routes::kPlans,
              modelPage<plans::PlansModel>(QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Plans/PlansPage.qml")))),
        route(routes::kPlanConfirm,
              modelPage<orders::OrderConfirmModel>(
                  QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrderConfirmPage.qml")), ExtraKind::Text)),
        route(routes::kInvite, modelPage<invite::InviteModel>(
                                   QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Invite/InvitePage.qml")))),
        route(routes::kInviteRewards, modelPage<invite::RewardsModel>(
                                          QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Invite/RewardsPage.qml")))),
        route(routes::kBalance, modelPage<ledger::LedgerModel>(
                                    QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Ledger/LedgerPage.qml")))),
        route(routes::kSettings, settingsPage()),
        route(routes::kConnectionSettings,
              modelPage<settings::ConnectionSettingsModel>(settingsQml("ConnectionSettingsPage"))),
        route(routes::kTraffic, modelPage<traffic::TrafficModel>(
                                    QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Traffic/TrafficPage.qml")))),
        route(routes::kAbout, modelPage<settings::AboutModel>(settingsQml("AboutPage"))),
        route(routes::kAccount, modelPage<account::AccountModel>(
                                    QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Account/AccountPage.qml")))),
        route(routes::kRedeem, modelPage<redeem::RedeemModel>(
                                   QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Redeem/RedeemPage.qml")))),
        route(routes::kDevices, modelPage<account::DevicesModel>(
                                    QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Account/DevicesPage.qml")))),
        route(routes::kOrders, modelPage<orders::OrdersModel>(
                                   QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/OrdersPage.qml")))),
        // Reached alone from the order confirmation, which stays out of the
        // way back: back leads to the orders, where a pending order stays
        // payable, over the home screen.
        Route{routes::kOrderPay,
              [](const RouteMatch& match, const ui::PageScope& scope) {
                  // Checked by hand because this builder also takes the order number out of the
                  // path. The extra may be absent, in which case PayModel receives it as it is and
                  // has the order number to go by.
                  checkExtra(match.extra, ExtraKind::OptionalMap);
                  return PageBuild{QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayPage.qml")),
                                   new orders::PayModel(
                                       scope, match.parameters.value(QStringLiteral("orderNo")), match.extra),
                                   {}};
              },
              {routes::kHome, routes::kOrders}},
        // Takes the OrderView when the extra is one and ignores any other kind.
        route(routes::kOrderResult,
              [](const RouteMatch& match, const ui::PageScope& scope) {
                  // Stays empty when the extra is missing or of another type, so the result page
                  // still opens from its location alone, with the order number from the path and
                  // no order data.
                  std::optional<orders::OrderView> order;
                  if (match.extra.canConvert<orders::OrderView>())
                      order = match.extra.value<orders::OrderView>();
                  return PageBuild{
                      QUrl(QStringLiteral("qrc:/qt/qml/Zomel/Orders/PayResultPage.qml")),
                      new orders::PayResultModel(scope, match.parameters.value(QStringLiteral("orderNo")),
                                                 std::move(order)),
                      {}};
              }),
    };
}

namespace {
// Reduces the session state to what the redirect needs. The last flag is true only for a value
// that is present and holds a session: a finished load that found none gives a value holding
// nullopt, hence false. The pointer is tested before it is dereferenced, since a state without a
// value returns null.
SessionInputs inputsOf(const AsyncValue<std::optional<Session>>& session) {
    return SessionInputs{session.isLoading(), session.hasError(),
                         session.valueOrNull() != nullptr && session.valueOrNull()->has_value()};
}
} // namespace

const Provider<Router> routerProvider{
    [](Ref& ref) {
        // The session is read, not watched, by the redirect.
        auto router =
            std::make_shared<Router>(appRoutes(), [ref](const QString& location) -> std::optional<QString> {
                try {
                    // Reading inside the callback makes each redirect decide on the session as it
                    // is at that moment, not as it was when the router was created.
                    return sessionRedirect(inputsOf(ref.read(sessionProvider)), location);
                } catch (...) {
                    // The container is going away: stay where we are.
                    return std::nullopt;
                }
            });
        // The listener holds the router weakly, so it does not prolong the router's life, and a
        // change that arrives after the router is gone does nothing.
        std::weak_ptr<Router> weak = router;
        // Neither the old nor the new value is passed on; the redirect callback reads the current
        // one itself.
        ref.listen(sessionProvider, [weak](const auto&, const auto&) {
            if (const auto live = weak.lock())
                live->refresh();
        });
        return router;
    },
    {.name = "routerProvider"}};

} // namespace zm::shell
