/*
 * Checks navigation from the bottom up: building and matching paths, the route table, the redirect
 * decision for a session state, then a Router over the real table, and last the router a
 * ProviderContainer builds over a session read that the test answers by hand. The Router tests
 * give the router a page scope, navigate, and read back its location, depth and top page. A page
 * is recognised by the QML file the router names for it. Redirect rules are lambdas over a local
 * variable, so a test can change the rule between two navigations.
 */
#include "app/shell/app_routes.h"
#include "app/shell/router.h"
#include "app/shell/session_redirect.h"
#include "core/async/completion.h"
#include "core/async/detached.h"
#include "core/async/virtual_clock.h"
#include "core/providers/core_providers.h"
#include "core/storage/session.h"
#include "core/ui/route_path.h"
#include "core/ui/routes.h"
#include "features/session/state/session_controller.h"
#include "tests/support/fake_stores.h"
#include "tests/support/fake_ui.h"

#include <QCoreApplication>
#include <QSet>

#include <gtest/gtest.h>

#include <stdexcept>

namespace zm::shell {
namespace {

using ui::buildLocation;
using ui::matchPath;

TEST(RoutePath, HostileParametersStayOneSegmentAndComeBackDecoded) {
    // Apart from the plain ZX1, each value holds something a path gives a meaning to: a slash, a
    // query or fragment mark, a percent sign, dot segments, a space with non-ASCII text. "%2F"
    // must come back as those three characters, so building has to escape the percent sign and
    // matching may decode only once.
    const QString hostile[] = {QStringLiteral("ZX1"),  QStringLiteral("a/b"),    QStringLiteral("x?y=1"),
                               QStringLiteral("#top"), QStringLiteral("100%"),   QStringLiteral(".."),
                               QStringLiteral("."),    QStringLiteral("订单 7"), QStringLiteral("%2F")};
    const std::vector<Route> table = appRoutes();
    const Router router(table, {});
    const struct {
        QString (*build)(const QString&);
        QLatin1StringView pattern;
    } builders[] = {{routes::orderPay, routes::kOrderPay}, {routes::orderResult, routes::kOrderResult}};
    for (const auto& [build, pattern] : builders) {
        for (const QString& orderNo : hostile) {
            SCOPED_TRACE((QString(pattern) + u' ' + orderNo).toStdString());
            const QString location = build(orderNo);
            // "/orders/x/pay" has three slashes; an unescaped "a/b" would make a fourth and shift
            // the segments.
            EXPECT_EQ(location.count(u'/'), 3);
            // A raw ? or # would end the path early, and a raw ".." can be resolved as a step to
            // the parent. The single "." is not caught here, only by the round trip below.
            EXPECT_FALSE(location.contains(u'?') || location.contains(u'#') ||
                         location.contains(QStringLiteral("..")));
            // match pairs the index of the route in the table with the decoded parameters.
            const auto found = router.match(location);
            ASSERT_TRUE(found);
            EXPECT_EQ(table[found->first].pattern, pattern);
            EXPECT_EQ(found->second.value(QStringLiteral("orderNo")), orderNo);
        }
        // An empty order number would build "/orders//pay", which matches nothing, so the builder
        // throws instead.
        EXPECT_THROW(build(QString()), std::invalid_argument);
    }
    // A parameter that is missing and one that is present but empty are refused alike.
    EXPECT_THROW(buildLocation(u"/orders/:orderNo/pay"), std::invalid_argument);
    EXPECT_THROW(buildLocation(u"/orders/:orderNo/pay", {{QStringLiteral("orderNo"), QString()}}),
                 std::invalid_argument);
    // Matching goes segment by segment: an empty segment does not fill a parameter, a parameter
    // does not span two segments, and a trailing slash is not ignored. Query and fragment are cut
    // off first, so "/home?from=tab#x" is still "/home".
    EXPECT_FALSE(matchPath(u"/orders/:orderNo/pay", u"/orders//pay"));
    EXPECT_FALSE(matchPath(u"/orders/:orderNo/pay", u"/orders/a/b/pay"));
    EXPECT_FALSE(matchPath(u"/settings", u"/settings/"));
    EXPECT_TRUE(matchPath(u"/home", u"/home?from=tab#x"));
    EXPECT_TRUE(matchPath(u"/", u"/"));
}

// Models navigate to the paths of core/ui/routes.h: each has its route, and
// the table has no route the list leaves out. Back roads lead to pages too.
TEST(Routes, TheTableRegistersEveryNamedPathOnceAndNoOther) {
    QStringList named;
    for (const QLatin1StringView path : routes::kAll)
        named << QString(path);
    QStringList registered;
    const std::vector<Route> table = appRoutes();
    for (const Route& route : table)
        registered << route.pattern;
    // The comparison of sorted lists below would pass if a path stood twice on both sides, so
    // repeats are counted apart from it.
    EXPECT_EQ(QSet<QString>(named.begin(), named.end()).size(), named.size()) << "a path is listed twice";
    named.sort();
    registered.sort();
    EXPECT_EQ(registered, named);

    // A back road entry without a route would otherwise show up only when somebody goes back from
    // that page.
    const Router router(table, {});
    for (const Route& route : table)
        for (const QString& back : route.backRoad)
            EXPECT_TRUE(router.match(back))
                << route.pattern.toStdString() << " leads back to " << back.toStdString();
}

TEST(SessionRedirect, DecidesFromTheSessionStateAlone) {
    // The flags stand, in this order, for a read under way, a failed read and a session that is
    // present.
    const SessionInputs loading{true, false, false};
    const SessionInputs reloadingSignedIn{true, false, true};
    const SessionInputs failed{false, true, false};
    const SessionInputs signedOut{false, false, false};
    const SessionInputs signedIn{false, false, true};
    struct Case {
        SessionInputs session;
        const char* location;
        std::optional<QString> expected;
    };
    // An empty optional means no redirect.
    const std::optional<QString> stay;
    // Loading outranks a present session: a reload at /settings goes to "/" as well. Each target
    // answers "stay" for the state that led there, as with a failure at /session-unavailable, so a
    // redirect settles after one step. A signed-in user is sent home from /onboarding and
    // /onboarding/register but may remain at /onboarding/backup.
    const Case cases[] = {
        {loading, "/home", QStringLiteral("/")},
        {loading, "/", stay},
        {reloadingSignedIn, "/settings", QStringLiteral("/")},
        {failed, "/home", QStringLiteral("/session-unavailable")},
        {failed, "/session-unavailable", stay},
        {signedOut, "/", QStringLiteral("/onboarding")},
        {signedIn, "/", QStringLiteral("/home")},
        {signedOut, "/onboarding/login", stay},
        {signedOut, "/settings", QStringLiteral("/onboarding")},
        {signedOut, "/session-unavailable", QStringLiteral("/onboarding")},
        {signedIn, "/onboarding/register", QStringLiteral("/home")},
        {signedIn, "/onboarding", QStringLiteral("/home")},
        {signedIn, "/onboarding/backup", stay},
        {signedIn, "/session-unavailable", stay},
        {signedIn, "/orders/ZX1/pay", stay},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        EXPECT_EQ(sessionRedirect(c.session, QString::fromLatin1(c.location)), c.expected);
    }
}

// What the screens' page models are built with: providers over in-memory
// stores, a recording navigator and an overlay host.
struct PageScopeForTests {
    // Shared with what the container builds: work an engine leaves running
    // after the test may still cancel its timers on it.
    std::shared_ptr<VirtualClock> clockOwner = std::make_shared<VirtualClock>();
    // Refers into clockOwner, so it must be declared after it, and before overlays, which is built
    // from it.
    VirtualClock& clock = *clockOwner;
    // The container shares ownership of the clock while the overlay host takes a reference; both
    // run on the same virtual time.
    ProviderContainer container{
        {secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
         preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
         clockProvider.overrideWithValue(clockOwner)}};
    test::FakeNavigator navigator;
    ui::OverlayHost overlays{clock};
    // Hands out pointers to the members, so this object has to outlive the router that gets the
    // scope. The tests declare it before the router for that reason.
    ui::PageScope scope() { return {&container, &navigator, &overlays}; }
};

// Names the top page by its file without the ".qml" ending: HomePage.qml gives HomePage.
// PlaceholderPage.qml is told apart by its name property instead. chopped needs at least four
// characters, so a page must be showing before this is called.
QString shownName(const Router& router) {
    const auto top = router.topPage();
    const QString page = top.value(QStringLiteral("page")).toUrl().fileName();
    const auto properties = top.value(QStringLiteral("properties")).toMap();
    return page == QStringLiteral("PlaceholderPage.qml") ? properties.value(QStringLiteral("name")).toString()
                                                         : page.chopped(4);
}

TEST(Router, EveryPathShowsItsOwnPageAndExtrasOfTheWrongKindShowTheErrorPage) {
    PageScopeForTests pages;
    Router router(appRoutes(), {});
    router.setScope(pages.scope());
    // These paths are opened without an extra. A page that cannot do without one, such as
    // /onboarding/backup, gives the error page, and a path with no route gives UnknownPage.
    const std::pair<const char*, const char*> table[] = {
        {"/", "ZomelSplash"},
        {"/session-unavailable", "SessionUnavailablePage"},
        {"/onboarding", "OnboardingPage"},
        {"/onboarding/backup", "ErrorPage"},
        {"/onboarding/restore", "RestorePage"},
        {"/onboarding/register", "RegisterPage"},
        {"/onboarding/login", "LoginPage"},
        {"/onboarding/reset", "ResetPasswordPage"},
        {"/home", "HomePage"},
        {"/nodes", "NodesPage"},
        {"/plans", "PlansPage"},
        {"/plans/confirm", "ErrorPage"}, // its plan code is required
        {"/invite", "InvitePage"},
        {"/invite/rewards", "RewardsPage"},
        {"/settings/balance", "LedgerPage"},
        {"/settings", "SettingsPage"},
        {"/settings/connection", "ConnectionSettingsPage"},
        {"/settings/traffic", "TrafficPage"},
        {"/settings/about", "AboutPage"},
        {"/settings/account", "AccountPage"},
        {"/settings/redeem", "RedeemPage"},
        {"/settings/devices", "DevicesPage"},
        {"/orders", "OrdersPage"},
        {"/orders/ZX1/pay", "PayPage"},
        {"/orders/ZX1/result", "PayResultPage"},
        {"/nowhere", "UnknownPage"},
    };
    for (const auto& [path, name] : table) {
        // One router walks the whole table, so each go must also clear away what the path before
        // it showed.
        router.go(QString::fromLatin1(path));
        EXPECT_EQ(shownName(router), QString::fromLatin1(name)) << path;
    }
    // The unknown page is told which location was asked for.
    router.go(QStringLiteral("/nowhere/at/all"));
    EXPECT_EQ(router.topPage()[QStringLiteral("properties")].toMap()[QStringLiteral("location")].toString(),
              QStringLiteral("/nowhere/at/all"));

    const QVariant text = QStringLiteral("TAddress");
    const QVariant map = QVariantMap{{QStringLiteral("order_no"), QStringLiteral("ZX1")}};
    const QVariant number = 7;
    // The kind of extra decides here, not its content. Login accepts none or a text but not a map;
    // the payment page accepts none or a map but not a text. The result page is more lenient: a
    // number in place of the map still shows it.
    const struct {
        const char* path;
        QVariant extra;
        const char* name;
    } extras[] = {
        {"/onboarding/login", text, "LoginPage"},
        {"/onboarding/login", map, "ErrorPage"},
        {"/onboarding/reset", number, "ErrorPage"},
        {"/plans/confirm", text, "OrderConfirmPage"},
        {"/plans/confirm", map, "ErrorPage"},
        {"/orders/ZX1/pay", map, "PayPage"},
        {"/orders/ZX1/pay", text, "ErrorPage"},
        {"/orders/ZX1/result", map, "PayResultPage"},
        {"/orders/ZX1/result", number, "PayResultPage"},
    };
    for (const auto& c : extras) {
        router.go(QString::fromLatin1(c.path), c.extra);
        EXPECT_EQ(shownName(router), QString::fromLatin1(c.name)) << c.path;
    }
}

TEST(Router, PushReturnsWhenPoppedAndGoEndsEveryPendingPush) {
    PageScopeForTests pages;
    Router router(appRoutes(), {});
    router.setScope(pages.scope());
    router.start();
    std::vector<QVariant> results;
    // Starts a coroutine that waits for the push and appends its result once the page is gone. The
    // task and the vector are passed as parameters, which live in the coroutine frame; captures of
    // the inner lambda would end with that temporary while the coroutine is still suspended.
    const auto await = [&](Task<QVariant> task) {
        startDetached([](Task<QVariant> t, std::vector<QVariant>& out) -> Task<void> {
            out.push_back(co_await std::move(t));
        }(std::move(task), results));
    };
    await(router.push(QStringLiteral("/settings")));
    await(router.push(QStringLiteral("/settings/about")));
    // The page that start shows, plus the two pushed ones.
    EXPECT_EQ(router.depth(), 3);
    EXPECT_TRUE(router.canPop());
    // Ends the latest push only. The result is there as soon as pop returns, with no event loop
    // run in between.
    router.pop(QStringLiteral("done"));
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].toString(), QStringLiteral("done"));
    EXPECT_EQ(router.location(), QStringLiteral("/settings"));

    // go drops the whole stack, so the push of /settings, still pending, ends with an invalid
    // QVariant rather than hanging forever.
    router.go(QStringLiteral("/home"));
    ASSERT_EQ(results.size(), 2u);
    EXPECT_FALSE(results[1].isValid());
    EXPECT_EQ(router.depth(), 1);
    router.pop(); // the last page stays
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
}

// The payment page reached alone (the order confirmation goes there) leads
// back to the orders over the home screen; over other pages it pops as any.
TEST(Router, AnOnlyPaymentPageLeadsBackToTheOrdersOverHome) {
    std::optional<QString> rule;
    PageScopeForTests pages;
    // Gives no redirect at the target itself; without that comparison the rule would send
    // /onboarding to /onboarding without end.
    Router router(appRoutes(), [&](const QString& at) -> std::optional<QString> {
        return rule && *rule != at ? rule : std::nullopt;
    });
    router.setScope(pages.scope());
    int pushed = 0;
    QObject::connect(&router, &Router::pushed, [&] { ++pushed; });
    const QString pay = QStringLiteral("/orders/ZX1/pay");

    router.go(pay);
    // True at a depth of one, because this page has a way back of its own.
    EXPECT_TRUE(router.canPop());
    router.pop();
    // One pop puts two pages in place of one, /home with /orders on top, yet pushed is emitted a
    // single time.
    EXPECT_EQ(router.depth(), 2);
    EXPECT_EQ(router.location(), QStringLiteral("/orders"));
    EXPECT_EQ(shownName(router), QStringLiteral("OrdersPage"));
    EXPECT_EQ(pushed, 1);
    router.pop();
    EXPECT_EQ(router.location(), QStringLiteral("/home"));
    EXPECT_FALSE(router.canPop());
    router.pop(); // the home screen stays
    EXPECT_EQ(router.location(), QStringLiteral("/home"));

    // Pushed over another page: back is that page.
    startDetached([](Task<QVariant> t) -> Task<void> { co_await std::move(t); }(router.push(pay)));
    // With a page beneath it, the payment page uses the ordinary pop and its own way back is not
    // taken: the depth is 1, not 2.
    router.pop();
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.location(), QStringLiteral("/home"));

    // The way back goes through the redirect like any navigation.
    router.go(pay);
    // Set after the go, so that it applies only to the way back. The pop then lands on /onboarding
    // alone, with neither /home nor /orders left beneath it.
    rule = QStringLiteral("/onboarding");
    router.pop();
    EXPECT_EQ(router.depth(), 1);
    EXPECT_EQ(router.location(), QStringLiteral("/onboarding"));
    EXPECT_FALSE(router.canPop());
}

TEST(Router, ARedirectLoopShowsTheErrorPageAndRefreshFollowsTheRule) {
    // /home leads to /a, /a to /b and /b to /a again, so no location is ever accepted. The router
    // has to give up by itself for go to return at all.
    Router looping(appRoutes(), [&](const QString& at) -> std::optional<QString> {
        return at == QStringLiteral("/a") ? QStringLiteral("/b") : QStringLiteral("/a");
    });
    looping.go(QStringLiteral("/home"));
    EXPECT_EQ(shownName(looping), QStringLiteral("ErrorPage"));

    std::optional<QString> rule;
    PageScopeForTests pages;
    Router router(appRoutes(), [&](const QString& at) -> std::optional<QString> {
        return rule && *rule != at ? rule : std::nullopt;
    });
    router.setScope(pages.scope());
    router.go(QStringLiteral("/settings"));
    // Connected after the go, so it counts only what refresh does.
    int replaced = 0;
    QObject::connect(&router, &Router::replaced, [&] { ++replaced; });
    // refresh asks the rule again about the current location. With no redirect to follow, it
    // leaves the page alone and emits nothing.
    router.refresh();
    EXPECT_EQ(replaced, 0); // nothing to change
    rule = QStringLiteral("/onboarding");
    router.refresh();
    EXPECT_EQ(router.location(), QStringLiteral("/onboarding"));
    EXPECT_EQ(replaced, 1);
}

using test::GatedSecureStore;
using test::storedSession;

// Handling one event may post the next, so a single pass could stop short of the end of a chain.
// The passes do not wait for new events, which is why the session read must be answered
// explicitly.
void drain() {
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

TEST(RouterProvider, FollowsEveryChangeOfTheSessionValue) {
    // Holds each read open until the test calls answer or fail, so the loading state can be
    // observed.
    auto secure = std::make_shared<GatedSecureStore>();
    ProviderContainer container(
        {secureStoreProvider.overrideWithValue(secure),
         preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>())});
    const auto router = container.read(routerProvider);
    router->start();
    // The router starts before the session is known, and loading maps to "/".
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    drain();
    // Answering makes sense only once the read has reached the store.
    ASSERT_TRUE(secure->waiting());

    // No stored entry means signed out, which is not an error.
    secure->answer(std::nullopt);
    drain();
    EXPECT_EQ(router->location(), QStringLiteral("/onboarding"));

    // A retry shows the splash until the second read ends.
    (void)container.invalidate(sessionProvider);
    drain();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    secure->fail();
    drain();
    EXPECT_EQ(router->location(), QStringLiteral("/session-unavailable"));

    (void)container.invalidate(sessionProvider);
    drain();
    EXPECT_EQ(router->location(), QStringLiteral("/"));
    // A retry after a failure can still end signed in: the router leaves the splash for the home
    // screen.
    secure->answer(storedSession());
    drain();
    EXPECT_EQ(router->location(), QStringLiteral("/home"));
}

} // namespace
} // namespace zm::shell
