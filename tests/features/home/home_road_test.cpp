// The app's root view, signed in, against the service stand-in and the
// engine the client really uses on the stand-in tools: the ring connects,
// the running session shows its rates, and the ring disconnects again.
#include "app/shell/app_shell.h"
#include "app/shell/router.h"
#include "features/connection/prefs/connection_preferences_controller.h"
#include "features/connection/selection/selected_node.h"
#include "tests/features/support/standin_engine.h"
#include "tests/support/page_scene.h"
#include "tools/service-standin/line_endpoints.h"

#include <QQuickItem>

#include <iostream>

#include <gtest/gtest.h>

namespace zm::home {
namespace {

using namespace std::chrono_literals;
using vpn::VpnStatus;

struct HomeRoad : test::StandinEngine {
    std::shared_ptr<standin::LineBook> lines;
    std::unique_ptr<test::QmlScene> scene;
    std::unique_ptr<shell::AppShell> shell;

    void SetUp() override {
        ASSERT_TRUE(root.valid());
        // The summary needs a plan name, since the first test waits until the plan pill has text.
        auth->entitlementOf = [](const std::string&) {
            return json::Json{{"plan_name", "标准"}, {"expires_at", "2099-01-01T00:00:00Z"}};
        };
        lines = std::make_shared<standin::LineBook>(standin::devLineBook("127.0.0.1", 9));
        auto endpoints = standin::lineEndpoints(lines);
        // Logout is added by hand to the line endpoints because the second test signs out through
        // the account page.
        endpoints.push_back({"POST", "/v1/auth/logout", standin::Access::TokenSigned,
                             [](standin::RequestContext&) { return standin::Reply::ok(); }});
        startStandin(std::move(endpoints));
        {
            // Signed in on an earlier run.
            ProviderContainer earlier(standinOverrides());
            // This container lives just for the inner block. It is gone before the shell builds
            // its own, so the shell can learn of the sign-in only from what the sign-in left
            // behind.
            signIn(earlier);
        }
        std::vector<Override> overrides = standinOverrides();
        // The engine's overrides go into the same list as the service's, so one container serves
        // both.
        for (auto& engine : engineOverrides())
            overrides.push_back(std::move(engine));
        scene = std::make_unique<test::QmlScene>();
        shell = std::make_unique<shell::AppShell>(scene->view(), std::move(overrides));
        // Loading comes before showing; a shell that fails to load stops the test here.
        ASSERT_TRUE(shell->load());
        scene->show();
    }
    void TearDown() override {
        // SetUp can stop at an assertion before the shell exists, so the pointer is checked before
        // status() goes through it.
        if (shell && status() != VpnStatus::disconnected) {
            startDetached(shell->container().notifier(connection::connectionControllerProvider)->disconnect(),
                          QStringLiteral("test teardown"));
            // The disconnect runs detached, so the shell must stay alive until the status settles.
            // Resetting it at once would destroy the container under a running disconnect.
            until([&] { return status() == VpnStatus::disconnected; }, 30s);
        }
        shell.reset();
        scene.reset();
        test::StandinEngine::TearDown();
    }

    // Reads the controller's own status, not the word on the screen; the tests wait for the two
    // separately.
    VpnStatus status() { return shell->container().read(connection::connectionControllerProvider); }
    bool shows(const char* name) {
        // Polls by object name and gives false after 60 s, so callers assert on the result.
        return until([&] { return scene->find(QString::fromLatin1(name)) != nullptr; }, 60s);
    }
    // No page moving in or out.
    bool still() {
        // Looks the stack up again on each poll and expects it to exist, so call this once a page
        // has shown. The tests call it before they push a route or click on a page that has just
        // come in.
        return until([&] { return !scene->find(QStringLiteral("pageStack"))->property("busy").toBool(); },
                     10s);
    }
    QString text(const char* name) {
        // A missing item gives an empty text rather than a crash, which lets waits poll for items
        // that are made later.
        QQuickItem* item = scene->find(QString::fromLatin1(name));
        return item ? item->property("text").toString() : QString();
    }
};

// The steps depend on each other: a line is chosen, the catalogue and the plan arrive, the ring
// connects, rates appear, and the ring disconnects. Each wait has its own limit, and the messages
// print what was on screen.
TEST_F(HomeRoad, TheRingConnectsShowsTheRatesAndDisconnects) {
    ASSERT_TRUE(until([&] { return scene->find(QStringLiteral("homePage")) != nullptr; }, 60s))
        << shell->router().location().toStdString();
    EXPECT_EQ(shell->router().location(), QStringLiteral("/home"));
    // The user's line, picked on an earlier run.
    shell->container().set(connection::selectedNodeProvider, std::optional<QString>(QStringLiteral("201")));
    // The catalogue and the summary come over the network alone: a wait in
    // real time, so that a slow machine does not run virtual time out.
    ASSERT_TRUE(
        scene->waitFor([&] { return !text("lineTitle").isEmpty() && !text("planPill").isEmpty(); }, 60000))
        << "line \"" << text("lineTitle").toStdString() << "\", plan \"" << text("planPill").toStdString()
        << "\": " << scene->visibleTexts().join('|').toStdString() << [&] {
               std::string out;
               for (const auto& r : standin.requests())
                   out += "\n" + r.method + " " + r.path + " -> " + std::to_string(r.answeredStatus) + " " +
                          std::to_string(r.answeredCode.value_or(0));
               return out;
           }();
    // The click must come from a settled disconnected screen, as the ring toggles.
    ASSERT_TRUE(until([&] { return text("statusWord") == QStringLiteral("未连接"); }, 10s));
    scene->click(QStringLiteral("ring"));
    ASSERT_TRUE(until([&] { return status() == VpnStatus::connected; }, 60s))
        << vpn::toString(status()).toStdString() << " " << scene->visibleTexts().join('|').toStdString();
    EXPECT_TRUE(tunnelInstalled());
    // Two samples make a rate; the stand-in's wg.exe counts up every dump.
    ASSERT_TRUE(until(
        [&] {
            // The list is fetched anew on each poll because the rate texts may not exist yet. The
            // size test comes first, so rates[0] is not touched on an empty list.
            const auto rates = scene->findAll(QStringLiteral("rateText"));
            return rates.size() == 2 && rates[0]->property("text").toString() != QStringLiteral("0 B/s");
        },
        30s))
        << scene->visibleTexts().join('|').toStdString();
    EXPECT_EQ(text("statusWord"), QStringLiteral("已连接"));
    // Just the label is compared, since the amount depends on how many samples have come in.
    EXPECT_TRUE(text("sessionTotal").startsWith(QStringLiteral("本次流量 ")));
    EXPECT_FALSE(text("elapsed").isEmpty());
    EXPECT_EQ(shell->container().read(connection::connectionFailureProvider), std::nullopt);
    // Gives running transitions 300 ms so that the saved picture shows a finished screen.
    scene->settle(300);
    const QString shot = QStringLiteral(ZM_SHOT_FOLDER "/home_connected.png");
    ASSERT_TRUE(scene->grab().save(shot));
    std::cout << "connected home screen: " << shot.toStdString() << std::endl;

    scene->click(QStringLiteral("ring"));
    ASSERT_TRUE(until([&] { return status() == VpnStatus::disconnected; }, 60s));
    // The tunnel's removal is waited for on its own, apart from the status.
    EXPECT_TRUE(until([&] { return !tunnelInstalled(); }, 10s));
    EXPECT_TRUE(until([&] { return text("statusWord") == QStringLiteral("未连接"); }, 5s));
    EXPECT_TRUE(scene->find(QStringLiteral("elapsed")) == nullptr);
    // One connect in the whole run means exactly one profile request; a retry or a doubled tap
    // would raise the count.
    EXPECT_EQ(sent("POST", "/v1/connect/profiles").size(), 1u);
    EXPECT_TRUE(scene->richTextItems().isEmpty());
}

// With automatic connection on, every home screen entered after a sign-in
// in the running app connects by itself, as one after a restart does.
TEST_F(HomeRoad, SignedOutAndInAgainTheHomeScreenConnectsByItself) {
    // No ring is clicked in this test, so both connects must come from the automatic step.
    ASSERT_TRUE(shows("homePage"));
    test::await(shell->container().notifier(connection::connectionPreferencesProvider)->setAutoConnect(true));
    ASSERT_TRUE(until([&] { return status() == VpnStatus::connected; }, 60s))
        << vpn::toString(status()).toStdString();

    ASSERT_TRUE(still());
    (void)shell->router().push(QStringLiteral("/settings/account"));
    ASSERT_TRUE(shows("signOutButton"));
    ASSERT_TRUE(still());
    scene->click(QStringLiteral("signOutButton"));
    ASSERT_TRUE(shows("signOutDialog"));
    // The dialog is found as soon as it exists; the pause lets it come to rest before its button
    // is clicked.
    scene->settle(300);
    scene->click(QStringLiteral("confirmSignOut"));
    ASSERT_TRUE(shows("onboardingPage"));
    // Both halves are tested in one poll: signing out must end the status and remove the tunnel as
    // well.
    ASSERT_TRUE(until([&] { return status() == VpnStatus::disconnected && !tunnelInstalled(); }, 60s));

    ASSERT_TRUE(still());
    (void)shell->router().push(QStringLiteral("/onboarding/login"));
    ASSERT_TRUE(shows("loginPage"));
    ASSERT_TRUE(still());
    scene->type(QStringLiteral("addressField"), kAccountAddress);
    scene->type(QStringLiteral("passwordField"), QStringLiteral("longpassword"));
    // Return in the password field submits the form, with no click on a button.
    scene->pressKey(Qt::Key_Return);
    ASSERT_TRUE(shows("homePage"));
    ASSERT_TRUE(until([&] { return status() == VpnStatus::connected; }, 60s))
        << vpn::toString(status()).toStdString() << " " << scene->visibleTexts().join('|').toStdString();
    EXPECT_TRUE(until([&] { return text("statusWord") == QStringLiteral("已连接"); }, 10s));
    EXPECT_TRUE(tunnelInstalled());
    // One profile request for each of the two sign-ins. A third would mean that a home screen
    // connected twice.
    EXPECT_EQ(sent("POST", "/v1/connect/profiles").size(), 2u);
}

} // namespace
} // namespace zm::home
