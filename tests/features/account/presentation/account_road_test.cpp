#include "app/shell/app_shell.h"
#include "app/shell/router.h"
#include "core/async/virtual_clock.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/api/api_client_provider.h"
#include "core/providers/core_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "features/session/presentation/session_controller.h"
#include "platform/standin/standin_platform_paths.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/page_scene.h"
#include "tools/service-standin/auth_endpoints.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <QQuickItem>
#include <QSslCertificate>
#include <QTest>

#include <gtest/gtest.h>

namespace zm::account {
namespace {

// Types into a field of the page as a user would (ASCII text).
void type(test::QmlScene& scene, const QString& field, const QString& text) {
    QQuickItem* found = scene.find(field);
    ASSERT_TRUE(found) << field.toStdString();
    auto* input = found->property("input").value<QQuickItem*>();
    ASSERT_TRUE(input);
    input->forceActiveFocus();
    for (const QChar c : text)
        QTest::keyClick(&scene.view(), c.toLatin1());
    scene.settle();
}

// The app's root view against the service stand-in: an account key restores
// the account on this device, and the account screen signs it out again,
// back to the first-run screen with the connection controller reset.
TEST(AccountRoad, RestoreWithTheKeyThenSignOutFromTheAccountScreen) {
    auto book = std::make_shared<standin::AuthBook>();
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    standin.addEndpoints(standin::authEndpoints(book));
    standin.addEndpoint({"POST", "/v1/auth/logout", standin::Access::TokenSigned,
                         [](standin::RequestContext&) { return standin::Reply::ok(); }});
    standin.start();
    auto resolver = std::make_shared<test::FixedResolver>();
    resolver->table[QString::fromStdString(standin::ServiceStandin::Options{}.host)] = {
        QHostAddress(QHostAddress::LocalHost)};
    const QString base = QString::fromStdString(standin.baseUrl());
    standin.withState([&](standin::State&) {
        book->accounts.push_back({"A300001", "", "", "ZM-AAAA-BBBB-CCCC-DDDD-EEEE", {}, 3});
        return 0;
    });
    // The engine's disconnect runs the stand-in tools of this root.
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    VirtualClock clock;
    test::QmlScene scene;
    auto* shell = new shell::AppShell(
        scene.view(),
        {
            secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
            preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
            clockProvider.overrideWith([&](Ref&) { return std::shared_ptr<Clock>(&clock, [](Clock*) {}); }),
            connection::enginePlatformPathsProvider.overrideWith(
                [&](Ref&) { return std::make_shared<const standin::StandinPlatformPaths>(root.path()); }),
            apiClientProvider.overrideWith([&](Ref& ref) {
                QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
                tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(standin.caPem())));
                return std::make_shared<ApiClient>(
                    base, ref.watch(deviceKeyProvider), ref.watch(sessionStoreProvider),
                    makeApiConnections(resolver, systemClock(), tls), systemClock(), systemRandom());
            }),
        });
    ASSERT_TRUE(shell->load());
    scene.show();
    const auto shows = [&](const char* name) {
        return scene.waitFor([&] { return scene.find(QString::fromLatin1(name)) != nullptr; }, 15000);
    };
    const auto still = [&] {
        return scene.waitFor(
            [&] { return !scene.find(QStringLiteral("pageStack"))->property("busy").toBool(); });
    };
    ASSERT_TRUE(shows("onboardingPage"));
    ASSERT_TRUE(still());
    shell->router().push(QStringLiteral("/onboarding/restore"));
    ASSERT_TRUE(shows("restorePage"));
    ASSERT_TRUE(still());
    // Lower case and without hyphens is not what the stand-in keeps: its
    // own message shows under the field.
    type(scene, QStringLiteral("keyField"), QStringLiteral("zm-wrong"));
    scene.pressKey(Qt::Key_Return);
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("账户密钥无效")); }, 15000));
    auto* field = scene.find(QStringLiteral("keyField"))->property("input").value<QQuickItem*>();
    field->setProperty("text", QStringLiteral("ZM-AAAA-BBBB-CCCC-DDDD-EEEE"));
    scene.click(QStringLiteral("restoreButton"));
    ASSERT_TRUE(scene.waitFor([&] { return shell->router().location() == QStringLiteral("/home"); }, 15000));
    ASSERT_TRUE(test::await(shell->container().future(sessionProvider)).has_value());

    // Build the controller, so the sign-out has one to reset.
    (void)shell->container().read(connection::connectionControllerProvider);
    ASSERT_TRUE(still());
    shell->router().push(QStringLiteral("/settings/account"));
    ASSERT_TRUE(shows("accountPage"));
    ASSERT_TRUE(still());
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("我的账户号")); }, 15000));
    scene.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(shows("signOutDialog"));
    scene.settle(300);
    scene.click(QStringLiteral("confirmSignOut"));
    ASSERT_TRUE(scene.waitFor(
        [&] { return shell->router().location().startsWith(QStringLiteral("/onboarding")); }, 15000))
        << scene.visibleTexts().join('|').toStdString();
    EXPECT_FALSE(test::await(shell->container().future(sessionProvider)).has_value());
    EXPECT_EQ(shell->container().read(connection::connectionControllerProvider),
              vpn::VpnStatus::disconnected);
    EXPECT_EQ(standin.count("POST", "/v1/auth/logout"), 1);
    EXPECT_EQ(standin.count("POST", "/v1/auth/restore"), 2);
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    standin.stop();
}

} // namespace
} // namespace zm::account
