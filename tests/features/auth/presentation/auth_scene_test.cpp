#include "core/network/api/api_exception.h"
#include "core/providers/core_providers.h"
#include "core/security/device_key.h"
#include "core/storage/file_secure_store.h"
#include "core/storage/session_store.h"
#include "features/auth/data/auth_api.h"
#include "features/auth/presentation/login_model.h"
#include "features/auth/presentation/register_model.h"
#include "features/auth/state/sign_in_service.h"
#include "features/session/state/session_controller.h"
#include "tests/features/auth/presentation/fake_sign_in.h"
#include "tests/features/support/standin_shell.h"
#include "tests/support/await.h"
#include "tests/support/full_disk.h"
#include "tests/support/scene_checks.h"
#include "tools/service-standin/auth_endpoints.h"

#include <gtest/gtest.h>

namespace zm::auth {
namespace {

const QUrl kLoginPage(QStringLiteral("qrc:/qt/qml/Zomel/Auth/LoginPage.qml"));
const QUrl kRegisterPage(QStringLiteral("qrc:/qt/qml/Zomel/Auth/RegisterPage.qml"));
// Has the form the pages accept, so a test that types it gets past the local address check.
const QString kAddress = QStringLiteral("TR7NHqjeKQxGTCi8q8ZY4pL8otSzgjLj6t");

// The widths 719 and 720 lie on the two sides of the card's threshold, and 440 stands for a narrow
// window. Both pages go through all three, as they are expected to share the frame.
TEST(AuthScenes, BothPagesLoadAsPlainTextAndTheFrameIsACardFrom720Wide) {
    for (const int width : {440, 719, 720}) {
        for (const bool login : {true, false}) {
            // A new harness for each page and width, so the warnings and rich text checked at the
            // end belong to this combination alone.
            test::PageHarness harness({}, QSize(width, 860));
            // Both branches are cast to QObject because the conditional operator finds no common
            // type for pointers to two different model classes.
            auto* model = login ? static_cast<QObject*>(new LoginModel(harness.scope()))
                                : static_cast<QObject*>(new RegisterModel(harness.scope()));
            ASSERT_TRUE(harness.showPage(login ? kLoginPage : kRegisterPage, model));
            auto& scene = harness.scene();
            EXPECT_TRUE(scene.showsText(login ? QStringLiteral("欢迎回来") : QStringLiteral("创建账户")));
            EXPECT_EQ(scene.find(QStringLiteral("authCard")) != nullptr, width >= 720) << width;
            auto* frame = scene.find(QStringLiteral("authFrame"));
            // Fatal, since the next line reads the frame's width through this pointer.
            ASSERT_TRUE(frame);
            EXPECT_LE(frame->width(), 488);
            if (width == 440) {
                EXPECT_EQ(scene.hoverToolTip(scene.find(QStringLiteral("fieldSuffix"))),
                          QStringLiteral("粘贴"));
            }
            EXPECT_TRUE(scene.richTextItems().isEmpty());
            EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
        }
    }
}

// The frame decides on the card from the width it is given, the content
// column's, not from the window's: a wide window with a 480 column shows
// no card.
TEST(AuthScenes, TheFrameFollowsTheColumnNotTheWindow) {
    // This scene is built without PageHarness, so the test asks for the app's QML modules itself
    // before the text below imports one.
    test::useAppQmlModules();
    for (const int column : {480, 720}) {
        test::QmlScene scene(QSize(1200, 860));
        // The column's width goes into the QML through %1. The two documents differ in nothing
        // else, and the window stays 1200 wide, so a card that appears at 720 must come from the
        // column.
        ASSERT_TRUE(scene.loadText(QStringLiteral(R"(
import QtQuick
import Zomel.Auth
Item {
    AuthLayout {
        width: %1
        height: parent.height
        Item { width: 10; height: 10 }
    }
}
)")
                                       .arg(column)
                                       .toUtf8()));
        EXPECT_EQ(scene.find(QStringLiteral("authCard")) != nullptr, column >= 720) << column;
    }
}

// Follows one attempt through three stages: a rejected empty form, a sign-in answered with the
// device limit, and the replacement that ends on the home route. The double keeps a call open
// until the test answers it, so the busy state can be looked at in between.
TEST(AuthScenes, SignInAtTheDeviceLimitPicksADeviceInTheSheet) {
    // The test keeps its own pointer to the object the provider hands out, which lets it read and
    // end the calls that the page starts.
    auto signIn = std::make_shared<test::FakeSignIn>();
    test::PageHarness harness({signInServiceProvider.overrideWithValue(signIn)});
    ASSERT_TRUE(harness.showPage(kLoginPage, new LoginModel(harness.scope())));
    auto& scene = harness.scene();

    // The form is still empty here, so the click must end at the local check. The count of one
    // call after the later Return also proves that this click sent nothing.
    scene.click(QStringLiteral("loginButton"));
    EXPECT_TRUE(scene.showsText(QStringLiteral("请填写你的 USDT（TRC20）地址")));
    // The leading space must be gone in the recorded call, while the spaces inside the password
    // below must arrive unchanged.
    scene.type(QStringLiteral("addressField"), QStringLiteral(" ") + kAddress);
    scene.type(QStringLiteral("passwordField"), QStringLiteral("pass word 1"));
    scene.pressKey(Qt::Key_Return);
    ASSERT_EQ(signIn->calls.size(), 1u);
    EXPECT_EQ(signIn->calls[0].first, kAddress);
    EXPECT_EQ(signIn->calls[0].second, QStringLiteral("pass word 1"));
    EXPECT_TRUE(scene.find(QStringLiteral("loginProgress")));
    scene.pressKey(Qt::Key_Return); // while busy
    EXPECT_EQ(signIn->calls.size(), 1u);

    // The second device has no display name and a null last activity, so its row has to fall back
    // to the model, ThinkPad, and to the text for a device that was never active. The closing 2 is
    // the limit quoted in the sheet's title.
    signIn->fail(DeviceLimitReached(
        QStringLiteral("ticket-9"),
        {json::Json{{"id", "d1"}, {"display_name", "Office"}, {"last_seen_at", "2026-05-01 08:00"}},
         json::Json{{"id", "d2"}, {"platform", "windows"}, {"model", "ThinkPad"}, {"last_seen_at", nullptr}}},
        2));
    // Finding the row is not enough: its lower edge must also lie inside the window, which is 860
    // high, before the test goes on to use the sheet.
    ASSERT_TRUE(scene.waitFor([&] {
        const auto* row = scene.find(QStringLiteral("deviceRow1"));
        return row && test::sceneRect(*row).bottom() <= 860;
    }));
    scene.settle(300);
    for (const char* text :
         {"设备数量已达上限（最多 2 台）", "Office", "最近活跃 2026-05-01 08:00", "ThinkPad", "从未活跃"})
        EXPECT_TRUE(scene.showsText(QString::fromUtf8(text))) << text;
    // Chosen by the keyboard as by a click.
    ASSERT_TRUE(test::tabTo(scene, QStringLiteral("deviceRow1")));
    EXPECT_TRUE(test::focusRing(scene));
    scene.pressKey(Qt::Key_Return);
    // The second row must map to the second device of the error, d2, and the call must be a
    // replacement rather than another sign-in.
    ASSERT_EQ(signIn->calls.size(), 2u);
    EXPECT_EQ(signIn->calls[1].operation, QStringLiteral("replace"));
    EXPECT_EQ(signIn->calls[1].second, QStringLiteral("d2"));
    signIn->succeed();
    // Fatal, because back() on an empty list of steps is undefined.
    ASSERT_FALSE(harness.navigator().steps.empty());
    EXPECT_EQ(harness.navigator().steps.back().location, QStringLiteral("/home"));
    EXPECT_TRUE(scene.richTextItems().isEmpty());
    EXPECT_TRUE(scene.warnings().isEmpty()) << scene.warnings().join('\n').toStdString();
}

// The app's root view against the service stand-in, through the real router
// and session controller: a new user registers from the first-run screen, a
// known one signs in; both land on the home route.
TEST(AuthScenes, RegistrationAndSignInFromTheFirstRunScreenLandOnHome) {
    auto book = std::make_shared<standin::AuthBook>();
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    standin.addEndpoints(standin::authEndpoints(book));
    standin.start();
    const QString known = QStringLiteral("TA4Y62o6YC2Zsck9rZVGTvqW1AQ7X9zTnj");
    standin.withState([&](standin::State&) {
        book->accounts.push_back({"A200001", known.toStdString(), "known-pass-1", "secret-1", {}, 3});
        return 0;
    });
    for (const bool registering : {true, false}) {
        test::StandinShell road(standin);
        ASSERT_TRUE(road.open());
        auto& scene = road.scene();
        auto& shell = road.shell();
        ASSERT_TRUE(road.shows("onboardingPage"));
        ASSERT_TRUE(road.still());
        // Two steps lead to the screen with the register and sign-in buttons. The pause after a
        // click lets the page change finish before the next click looks for its button.
        for (int page = 0; page < 2; ++page) {
            scene.click(QStringLiteral("continueButton"));
            scene.settle(400);
        }
        ASSERT_TRUE(road.shows("registerButton"));
        scene.click(QString::fromLatin1(registering ? "registerButton" : "loginButton"));
        ASSERT_TRUE(road.shows(registering ? "registerPage" : "loginPage"));
        ASSERT_TRUE(road.still());

        if (registering) {
            scene.type(QStringLiteral("addressField"), kAddress);
            scene.type(QStringLiteral("passwordField"), QStringLiteral("abc12345"));
            scene.type(QStringLiteral("repetitionField"), QStringLiteral("abc12345"));
            scene.click(QStringLiteral("submitButton"));
        } else {
            scene.type(QStringLiteral("addressField"), known);
            scene.type(QStringLiteral("passwordField"), QStringLiteral("known-pass-1"));
            scene.pressKey(Qt::Key_Return);
        }
        ASSERT_TRUE(road.shows("homePage")) << registering;
        EXPECT_EQ(shell.router().location(), QStringLiteral("/home"));
        const auto session = test::await(shell.container().future(sessionProvider));
        ASSERT_TRUE(session.has_value());
        // Compares two truths: signing in must give the known account's number, and registering
        // must give a different one.
        EXPECT_EQ(session->accountNo == QStringLiteral("A200001"), !registering);
        EXPECT_TRUE(scene.richTextItems().isEmpty());
    }
    // The counts cover both rounds, so one of each means that neither page sent its request twice.
    EXPECT_EQ(standin.count("POST", "/v1/auth/address/register"), 1);
    EXPECT_EQ(standin.count("POST", "/v1/auth/address/login"), 1);
    standin.stop();
}

// The service signed the user in, but the disk is full and the session cannot
// be stored: the screen says that something went wrong and stays where it is,
// signed out, rather than showing a sign-in that the next start would lose.
TEST(AuthScenes, ASignInWhoseSessionCannotBeStoredStaysOnTheScreenAndSaysSo) {
    test::FullDisk disk;
    ZM_REQUIRE_FULL_DISK(disk);
    auto book = std::make_shared<standin::AuthBook>();
    standin::ServiceStandin standin{standin::ServiceStandin::Options{}};
    standin.addEndpoints(standin::authEndpoints(book));
    standin.start();
    const QString known = QStringLiteral("TA4Y62o6YC2Zsck9rZVGTvqW1AQ7X9zTnj");
    standin.withState([&](standin::State&) {
        book->accounts.push_back({"A200001", known.toStdString(), "known-pass-1", "secret-1", {}, 3});
        return 0;
    });
    // Puts the secure store on the disk that is filled below, so that storing the session is what
    // runs out of room.
    test::StandinShell road(standin, {secureStoreProvider.overrideWithValue(
                                         std::make_shared<FileSecureStore>(disk.path() + "/secure"))});
    // The device key and uid were stored on an earlier day; then the disk ran full.
    ProviderContainer& container = road.shell().container();
    (void)test::await(container.read(deviceKeyProvider)->publicKeySpkiBase64());
    test::await(container.read(sessionStoreProvider)->saveDeviceUid(QStringLiteral("uid-1")));
    // Filling has to come after the two writes above. The sign-in then gets as far as the
    // service's answer, and the failure under test is the one that follows it.
    ASSERT_TRUE(disk.fill());

    ASSERT_TRUE(road.open());
    auto& scene = road.scene();
    ASSERT_TRUE(road.shows("onboardingPage"));
    ASSERT_TRUE(road.still());
    // Goes to the sign-in page by its route, as the onboarding steps are not what this test is
    // about.
    road.shell().router().push(QStringLiteral("/onboarding/login"));
    ASSERT_TRUE(road.shows("loginPage"));
    ASSERT_TRUE(road.still());
    scene.type(QStringLiteral("addressField"), known);
    scene.type(QStringLiteral("passwordField"), QStringLiteral("known-pass-1"));
    scene.pressKey(Qt::Key_Return);
    ASSERT_TRUE(scene.waitFor([&] {
        return scene.showsText(QStringLiteral("出现问题，详情已写入本机日志。"));
    })) << scene.visibleTexts().join('|').toStdString();
    // One request shows that the service was asked and the failure came afterwards, not from a
    // check before sending.
    EXPECT_EQ(standin.count("POST", "/v1/auth/address/login"), 1);
    EXPECT_EQ(road.shell().router().location(), QStringLiteral("/onboarding/login"));
    // The session must be absent for the running app too, not just on the disk.
    EXPECT_FALSE(test::await(container.future(sessionProvider)).has_value());
    standin.stop();
}

} // namespace
} // namespace zm::auth
