// The app's exit: destroying the view controller, which both hosts do when
// the window closes and the launcher does on SIGTERM, closes the window at
// once and returns when the teardowns the app's end started have run out,
// within a bound.

#include "app/embedding/exit_wait.h"
#include "app/embedding/root_view.h"
#include "app/shell/app_shell.h"
#include "core/async/completion.h"
#include "core/async/exit_work.h"
#include "core/async/virtual_clock.h"
#include "core/providers/core_providers.h"
#include "features/connection/controller/connection_providers.h"
#include "platform/standin/standin_platform_paths.h"
#include "platform/vpn/profiles/wireguard_profile.h"
#include "runner/embedding/zm_embedding.h"
#include "tests/support/await.h"
#include "tests/support/fake_stores.h"
#include "tests/support/process/eventually.h"
#include "tests/support/stretched_clock.h"
#include "tools/standin-tools/standin_tool_root.h"
#include "tools/standin-tools/tunnel_service_tools.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickView>
#include <QWindow>

#include <gtest/gtest.h>

#include <algorithm>

namespace zm::embedding {
namespace {

bool anyWindowShown() {
    const auto windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.begin(), windows.end(), [](const QWindow* w) { return w->isVisible(); });
}

TEST(Exit, AQuitWhileConnectedLeavesNoTunnelAndNoConfigurationBehind) {
    standin::StandinToolRoot root;
    ASSERT_TRUE(root.valid());
    const auto paths = std::make_shared<const standin::StandinPlatformPaths>(root.path());
    const QString configPath = paths->programDataFolder() + "/ZomelVPN/zomel.conf";
    // Reads the record anew at each call; a record without the field counts as not installed.
    const auto installed = [&] {
        return root.state().readRecord(standin::kTunnelRecord).value("installed", false);
    };

    // The app's root view, its engine on the stand-in tools.
    shell::AppShell* shell = nullptr;
    const auto appLoader = rootViewLoader();
    setRootViewLoader([&](QQuickView& view, const ProjectInfo&) {
        // The clock's shared_ptr has an empty deleter because the clock is only borrowed from
        // test::loadTolerantClock().
        shell = new shell::AppShell(
            view, {secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
                   preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
                   clockProvider.overrideWithValue(
                       std::shared_ptr<Clock>(&test::loadTolerantClock(), [](Clock*) {})),
                   connection::enginePlatformPathsProvider.overrideWith([paths](Ref&) { return paths; })});
        return shell->load();
    });
    const ZmEmbeddingV1& embedding = *zm_embedding_v1();
    const ZmProject project{"/opt/zomel/data",
                            "/opt/zomel/data/app.so",
                            "/opt/zomel/data/icudtl.dat",
                            "/opt/zomel/data/assets",
                            nullptr,
                            0,
                            nullptr};
    ZmViewController* controller = embedding.createViewController(440, 860, &project);
    // Put back before the assertions, which may leave the test early: the loader above refers to
    // locals of this test and must not stay installed.
    setRootViewLoader(appLoader);
    ASSERT_NE(controller, nullptr);
    ASSERT_NE(shell, nullptr);
    embedding.showView(embedding.view(controller));

    {
        // The enclosing block ends the subscription and drops the test's own hold on the engine
        // before the exit begins.
        const auto engine = shell->container().read(connection::vpnEngineProvider);
        bool connected = false;
        // The |= makes the flag stick, so a later status cannot hide that connected was reached.
        auto watch = engine->status().subscribe(
            [&](vpn::VpnStatus s) { connected |= s == vpn::VpnStatus::connected; });
        vpn::ConnectProfilePtr profile = std::make_shared<vpn::WireGuardProfile>(
            "n1", "A1:D1", "198.51.100.7:51820",
            "xTIBA5rboUvnH4htodjb6e697QjLERt1NAB4mZqp8Dg=", "10.7.0.2/32", std::nullopt,
            QStringList{"1.1.1.1"}, QDateTime::currentDateTimeUtc().addSecs(300));
        test::await(engine->connect(profile));
        ASSERT_TRUE(test::eventually([&] { return connected; }));
        // Without these two checks the ones after the exit would also pass if nothing had ever
        // been installed.
        ASSERT_TRUE(installed());
        ASSERT_TRUE(QFileInfo::exists(configPath));
    }

    // Seen from inside the exit's wait.
    bool waited = false;
    // Both flags start at their failing values, so the test fails if the queued call below never
    // runs.
    bool shownWhileWaiting = true;
    // Queued now, but it runs only when an event loop turns, which here happens inside
    // destroyViewController while it waits for the teardown.
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            waited = pendingExitWork() > 0;
            shownWhileWaiting = anyWindowShown();
        },
        Qt::QueuedConnection);
    embedding.destroyViewController(controller);

    // Gone when the exit returns, before the process could end.
    EXPECT_FALSE(installed());
    EXPECT_FALSE(QFileInfo::exists(configPath));
    EXPECT_TRUE(waited);
    EXPECT_FALSE(shownWhileWaiting);
    EXPECT_EQ(pendingExitWork(), 0);
}

// Takes its own copy of the Completion, which shares its state with the caller's: setting the
// value there ends this task.
Task<void> until(Completion<void> end) {
    co_await end.wait();
}

// Uses a virtual clock, so the bound passes without real waiting. The work never ends by itself,
// and the wait must give up exactly at the bound and not before.
TEST(Exit, ATeardownThatHangsIsLeftBehindAfterTheBound) {
    VirtualClock clock;
    Completion<void> end;
    startExitWork(until(end), QStringLiteral("hanging teardown"));
    // One step short of the bound, then the last step, each from the loop.
    bool waitingAtTheLastMoment = false;
    // Runs only if the wait is still turning the loop 1 ms before the bound, and then supplies
    // that last millisecond.
    const auto lastStep = [&] {
        waitingAtTheLastMoment = true;
        clock.advance(Millis(1));
    };
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            clock.advance(kExitWorkBound - Millis(1));
            // Queued from inside the first call, so the wait gets a loop turn between the two
            // clock steps and could wrongly end there.
            QMetaObject::invokeMethod(qApp, lastStep, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    // False reports that work was left over. Giving up does not cancel it, so it still counts as
    // pending below.
    EXPECT_FALSE(waitForExitWork(clock));
    EXPECT_TRUE(waitingAtTheLastMoment);
    EXPECT_EQ(pendingExitWork(), 1);
    // Finishing the task brings the count to 0 at once, and a wait with nothing pending then
    // returns true without the clock moving.
    end.setValue();
    EXPECT_EQ(pendingExitWork(), 0);
    EXPECT_TRUE(waitForExitWork(clock));
}

} // namespace
} // namespace zm::embedding
