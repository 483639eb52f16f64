#include "core/async/detached.h"
#include "core/config/package_info.h"
#include "core/providers/core_providers.h"
#include "core/storage/env.h"
#include "features/update/state/update_providers.h"
#include "tests/core/network/support/pump.h"
#include "tests/features/update/fake_update_view.h"
#include "tests/support/fake_stores.h"
#include "tools/service-standin/release_endpoints.h"
#include "zm/build_config.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;

namespace {

// Checks run one at a time across screens only when they share one flow.
TEST(UpdateProviders, OneFlowAndOneAppInfoApiPerContainer) {
    ProviderContainer container({
        secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
        preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
    });
    const auto flow = container.read(updateFlowProvider);
    ASSERT_TRUE(flow);
    EXPECT_EQ(container.read(updateFlowProvider), flow);
    // Building the flow must not start a check by itself.
    EXPECT_FALSE(flow->checking());
    const auto api = container.read(appInfoApiProvider);
    ASSERT_TRUE(api);
    EXPECT_EQ(container.read(appInfoApiProvider), api);
}

// The dev build's flow against the dev run's stand-in, reached only through
// the environment the run sets: the release it publishes is offered as the
// run asks, and its installer passes the download's checks, also resumed.
TEST(UpdateProviders, TheDevBuildTakesTheStandinsReleaseAndInstaller) {
    // GTEST_SKIP returns from the test, so in other builds nothing below runs, though it is still
    // compiled.
    if constexpr (config::kBuildConfig != std::string_view("dev"))
        GTEST_SKIP() << "dev builds only";
    QTemporaryDir temp;
    standin::ServiceStandin::Options options;
    options.certificateFolder = (temp.path() + QStringLiteral("/certs")).toStdString();
    standin::ServiceStandin standin(options);
    const auto board = std::make_shared<standin::ReleaseBoard>();
    standin.addEndpoints(standin::releaseEndpoints(board));
    const qint64 running = buildNumberOf(PackageInfo::current().buildNumber);
    auto release = standin::devRelease(options.host, "1.2.0", running, false, {});
    const std::string bytes = release.installer;
    standin.addEndpoint(std::move(release.download));
    standin.start();
    const auto env = std::make_shared<MapEnv>(std::map<QString, QString>{
        {"ZM_DEV_API_BASE_URL", QString::fromStdString(standin.baseUrl())},
        {"ZM_DEV_HOSTS", QString::fromStdString(options.host) + "=127.0.0.1"},
        {"ZM_DEV_CA_FILE", QString::fromStdString(standin.caFile()->string())},
        {"LOCALAPPDATA", temp.path()},
    });
    ProviderContainer container({
        secureStoreProvider.overrideWithValue(std::make_shared<test::FakeSecureStore>()),
        preferencesStoreProvider.overrideWithValue(std::make_shared<test::FakePreferencesStore>()),
        envProvider.overrideWithValue(std::shared_ptr<Env>(env)),
    });
    const auto flow = container.read(updateFlowProvider);
    const QString installer = temp.path() + QStringLiteral("/ZomelVPN/updates/ZomelVPN-Setup-1.2.0.exe");
    for (const bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        board->publish(standin::devRelease(options.host, "1.2.0", running, forced, {}).document);
        // A new view for each round, so its dialogs and messages are that round's alone.
        auto view = std::make_shared<test::FakeUpdateView>();
        startDetached(flow->checkForUpdate(view, {}, true), QStringLiteral("check"));
        // A check that ends without a dialog also ends the wait, so the next assertion can show
        // the snack bar's text at once.
        ASSERT_TRUE(test::pumpUntil([&] { return !view->dialogs.empty() || !flow->checking(); }));
        ASSERT_EQ(view->dialogs.size(), 1u) << view->snackHost->shown.join(' ').toStdString();
        EXPECT_EQ(view->dialogs[0]->content.version, "1.2.0");
        EXPECT_EQ(view->dialogs[0]->content.mandatory, forced);

        // The second time a partial download is there: it is resumed.
        if (forced) {
            // The first round's installer goes, so the comparison below cannot be met by the old
            // file. The partial file is closed at the end of this block, which puts its 100000
            // bytes on disk before upgrade() runs.
            QFile::remove(installer);
            QFile partial(installer + QStringLiteral(".partial"));
            ASSERT_TRUE(partial.open(QIODevice::WriteOnly));
            partial.write(bytes.data(), 100'000);
        }
        view->dialogs[0]->content.upgrade();
        // Nothing is pumped in between, so upgrade() must open the progress dialog before it
        // returns.
        ASSERT_EQ(view->dialogs.size(), 2u);
        ASSERT_TRUE(test::pumpUntil([&] { return !view->dialogs[1]->isOpen(); }));
        EXPECT_FALSE(view->dialogs[1]->progress.empty());
        // Verified and kept; a placeholder installer cannot start here.
        QFile file(installer);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << view->snackHost->shown.join(' ').toStdString();
        EXPECT_TRUE(file.readAll() == QByteArray::fromStdString(bytes));
        EXPECT_EQ(view->snackHost->shown, QStringList{QStringLiteral("升级没有完成，请稍后再试")});
        view->dialogs[0]->close();
        // The next round uses the same flow, so this check has to be over first.
        ASSERT_TRUE(test::pumpUntil([&] { return !flow->checking(); }));
    }
    const auto requests = standin.requests();
    ASSERT_FALSE(requests.empty());
    // The last request is the second round's download. The partial file holds bytes 0 to 99999, so
    // the request starts at 100000, and 206 means that only the rest was sent.
    EXPECT_EQ(requests.back().headers.at("range"), "bytes=100000-");
    EXPECT_EQ(requests.back().answeredStatus, 206);
    standin.stop();
}

} // namespace
