#include "core/providers/core_providers.h"
#include "core/security/device_key.h"
#include "core/storage/session_store.h"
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
    // Answers the sign-out's request with a plain success. The count of 1 checked at the end shows
    // that signing out told the service once and did not just clear this device.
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
    // The override holds root by reference and runs when the provider is built, so root has to
    // outlive the shell. Declaring it before road ensures that, because locals are destroyed in
    // reverse order.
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
    // Setting the text of the inner input replaces the refused key as a whole, so "zm-wrong" need
    // not be deleted first.
    auto* field = scene.find(QStringLiteral("keyField"))->property("input").value<QQuickItem*>();
    field->setProperty("text", QStringLiteral("ZM-AAAA-BBBB-CCCC-DDDD-EEEE"));
    scene.click(QStringLiteral("restoreButton"));
    ASSERT_TRUE(scene.waitFor([&] { return shell.router().location() == QStringLiteral("/home"); }));
    // The route alone does not prove that a session exists, so the provider is awaited too. After
    // the sign-out the same read has to come back empty.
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
    // The sign-out runs several steps before it navigates, so the route is polled. On a timeout
    // the visible texts are printed, joined by '|', which shows the screen or error where it
    // stopped.
    ASSERT_TRUE(scene.waitFor([&] {
        return shell.router().location().startsWith(QStringLiteral("/onboarding"));
    })) << scene.visibleTexts().join('|').toStdString();
    EXPECT_FALSE(test::await(shell.container().future(sessionProvider)).has_value());
    EXPECT_EQ(shell.container().read(connection::connectionControllerProvider), vpn::VpnStatus::disconnected);
    EXPECT_EQ(standin.count("POST", "/v1/auth/logout"), 1);
    // Two restores are expected: the refused "zm-wrong" and the accepted key. A count of 1 would
    // mean that the wrong key never reached the service, and 3 that one of the attempts was sent
    // twice.
    EXPECT_EQ(standin.count("POST", "/v1/auth/restore"), 2);
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    standin.stop();
}

// A refusal whose message is empty is still a refusal: the dialog stays open
// with the generic text, and nothing says the password was changed.
TEST(AccountRoad, APasswordChangeRefusedWithAnEmptyMessageKeepsTheDialogOpen) {
    auto book = std::make_shared<standin::AuthBook>();
    book->accounts.push_back({"A300001", "TYfwHoIdyaxSETnswEAp7Qf20VefSyeUDl", "longpassword", "s1", {}, 3});
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    standin.addEndpoints(standin::authEndpoints(book));
    standin.start();
    // The scripted reply takes the place of the endpoint's own answer, and always() keeps it in
    // force for repeated requests. A silent retry would therefore be refused as well and would
    // show as a count above 1 at the end.
    standin.scriptFault(
        "POST", "/v1/account/password",
        standin::Fault::rawStatus(400, R"({"error":{"code":40001,"message":""}})", "application/json")
            .always());
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    test::StandinShell road(standin, {connection::enginePlatformPathsProvider.overrideWith([&](Ref&) {
                                return std::make_shared<const standin::StandinPlatformPaths>(root.path());
                            })});
    // Signed in on this device before the window opens.
    ProviderContainer& container = road.shell().container();
    const QString uid = QStringLiteral("6f1c2a5e-0b7d-4c1e-9a3f-2d4b6c8e0f11");
    const QString key = test::await(container.read(deviceKeyProvider)->publicKeySpkiBase64());
    const auto login = standin.signIn("A300001", "dev-1", uid.toStdString(), key.toStdString());
    const auto sessions = container.read(sessionStoreProvider);
    test::await(sessions->saveDeviceUid(uid));
    // With the uid and the issued tokens stored before open(), the window starts at homePage. The
    // first test stores nothing and starts at onboardingPage.
    test::await(sessions->saveSession({QStringLiteral("A300001"), QStringLiteral("dev-1"),
                                       QString::fromStdString(login.accessToken),
                                       QString::fromStdString(login.refreshToken), QString()}));
    ASSERT_TRUE(road.open());
    auto& scene = road.scene();
    auto& shell = road.shell();
    ASSERT_TRUE(road.shows("homePage"));
    ASSERT_TRUE(road.still());
    shell.router().push(QStringLiteral("/settings/account"));
    ASSERT_TRUE(road.shows("accountPage"));
    ASSERT_TRUE(road.still());
    ASSERT_TRUE(scene.waitFor([&] { return scene.find(QStringLiteral("loginPanel"))->isVisible(); }));
    scene.click(QStringLiteral("changePasswordButton"));
    ASSERT_TRUE(road.shows("changePasswordDialog"));
    scene.settle(300);
    const auto fill = [&](const char* field, const QString& text) {
        scene.find(QString::fromLatin1(field))
            ->property("input")
            .value<QQuickItem*>()
            ->setProperty("text", text);
    };
    // The old password matches the book and both new entries agree, which leaves the scripted
    // reply as the reason for the refusal.
    fill("oldPasswordField", QStringLiteral("longpassword"));
    fill("newPasswordField", QStringLiteral("new-secret-9"));
    fill("repetitionField", QStringLiteral("new-secret-9"));
    scene.click(QStringLiteral("saveButton"));
    ASSERT_TRUE(scene.waitFor([&] { return scene.showsText(QStringLiteral("请求失败")); }))
        << scene.visibleTexts().join('|').toStdString();
    // The next checks are about things that must not happen, so some time passes first. A dialog
    // that closed late, or a late success message, would otherwise go unnoticed.
    scene.settle(300);
    EXPECT_NE(scene.find(QStringLiteral("changePasswordDialog")), nullptr);
    EXPECT_FALSE(scene.showsText(QStringLiteral("密码已修改")));
    EXPECT_EQ(standin.count("POST", "/v1/account/password"), 1);
    standin.stop();
}

} // namespace
} // namespace zm::account
