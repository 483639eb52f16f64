#include "features/connection/controller/connection_providers.h"
#include "features/session/state/session_controller.h"
#include "platform/standin/standin_platform_paths.h"
#include "tests/features/support/standin_shell.h"
#include "tests/support/await.h"
#include "tools/service-standin/auth_endpoints.h"
#include "tools/standin-tools/standin_tool_root.h"

#include <gtest/gtest.h>

namespace zm::account {
namespace {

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
    standin.withState([&](standin::State&) {
        book->accounts.push_back({"A300001", "", "", "ZM-AAAA-BBBB-CCCC-DDDD-EEEE", {}, 3});
        return 0;
    });
    // The engine's disconnect runs the stand-in tools of this root.
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    test::StandinShell road(standin, {connection::enginePlatformPathsProvider.overrideWith([&](Ref&) {
                                return std::make_shared<const standin::StandinPlatformPaths>(root.path());
                            })});
    ASSERT_TRUE(road.open());
    auto& scene = road.scene();
    auto& shell = road.shell();
    ASSERT_TRUE(road.shows("onboardingPage"));
    ASSERT_TRUE(road.still());
    shell.router().push(QStringLiteral("/onboarding/restore"));
    ASSERT_TRUE(road.shows("restorePage"));
    ASSERT_TRUE(road.still());
    // Lower case and without hyphens is not what the stand-in keeps: its
    // own message shows under the field.
    scene.type(QStringLiteral("keyField"), QStringLiteral("zm-wrong"));
    scene.pressKey(Qt::Key_Return);
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("账户密钥无效")); }));
    auto* field = scene.find(QStringLiteral("keyField"))->property("input").value<QQuickItem*>();
    field->setProperty("text", QStringLiteral("ZM-AAAA-BBBB-CCCC-DDDD-EEEE"));
    scene.click(QStringLiteral("restoreButton"));
    ASSERT_TRUE(scene.waitFor([&] { return shell.router().location() == QStringLiteral("/home"); }));
    ASSERT_TRUE(test::await(shell.container().future(sessionProvider)).has_value());

    // Build the controller, so the sign-out has one to reset.
    (void)shell.container().read(connection::connectionControllerProvider);
    ASSERT_TRUE(road.still());
    shell.router().push(QStringLiteral("/settings/account"));
    ASSERT_TRUE(road.shows("accountPage"));
    ASSERT_TRUE(road.still());
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("我的账户号")); }));
    scene.click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(road.shows("signOutDialog"));
    scene.settle(300);
    scene.click(QStringLiteral("confirmSignOut"));
    ASSERT_TRUE(scene.waitFor([&] {
        return shell.router().location().startsWith(QStringLiteral("/onboarding"));
    })) << scene.visibleTexts().join('|').toStdString();
    EXPECT_FALSE(test::await(shell.container().future(sessionProvider)).has_value());
    EXPECT_EQ(shell.container().read(connection::connectionControllerProvider), vpn::VpnStatus::disconnected);
    EXPECT_EQ(standin.count("POST", "/v1/auth/logout"), 1);
    EXPECT_EQ(standin.count("POST", "/v1/auth/restore"), 2);
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    standin.stop();
}

} // namespace
} // namespace zm::account
