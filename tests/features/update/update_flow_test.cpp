#include "core/async/detached.h"
#include "core/storage/env.h"
#include "features/update/data/update_folder.h"
#include "features/update/state/update_flow.h"
#include "tests/core/network/support/pump.h"
#include "tests/features/update/fake_update_view.h"
#include "tests/features/update/release_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace zm;
using namespace zm::update;
using namespace std::chrono_literals;
using Answer = standin::ReleaseHost::Answer;
using test::pumpUntil;

namespace {

const std::string kInstallerPath = "/releases/zomel-setup-1.2.0.exe";

class UpdateFlowTest : public test::ReleaseFixture {
protected:
    UpdateFlowTest() {
        // Makes updateDirectory(env) resolve inside the temporary folder, where folder() of the
        // fixture looks for the download.
        env.set(QStringLiteral("LOCALAPPDATA"), temp.path());
        releases.putFile(kInstallerPath, installer);
    }

    // Replaces the previous flow, so a reference from an earlier call must no longer be used. The
    // new flow knows nothing of an offer the old one left open, which lets the looping tests check
    // again in each round.
    UpdateFlow& flow(qint64 runningBuild = 156) {
        m_flow = std::make_unique<UpdateFlow>(UpdateFlowOptions{
            apiBase(), runningBuild, network(), [this] { return updateDirectory(env); }, launcher});
        return *m_flow;
    }

    void publish(int build, int minimum) {
        board->publish(standin::releaseDocument("1.2.0", build, minimum, releases.url(kInstallerPath),
                                                installer, "修复了一些问题"));
    }

    // Starts a check and runs the loop until it ended or opened its offer.
    void check(UpdateFlow& f, bool manual, EngineDisconnect engine = {}) {
        startDetached(f.checkForUpdate(view, std::move(engine), manual));
        pumpUntil([&] { return !f.checking() || !view->dialogs.empty(); });
    }

    QStringList snacks() const { return view->snackHost->shown; }
    // Gives null for a missing dialog, so a test can assert on it instead of reading past the end.
    std::shared_ptr<test::FakeUpdateView::Dialog> dialog(std::size_t i) const {
        return i < view->dialogs.size() ? view->dialogs[i] : nullptr;
    }

    // Taps "一键升级" on the offer and runs the loop until the progress dialog closed.
    void upgrade() {
        ASSERT_TRUE(dialog(0));
        dialog(0)->content.upgrade();
        ASSERT_TRUE(dialog(1));
        pumpUntil([&] { return !dialog(1)->isOpen(); });
    }

    // Both the served file and the published document are built from this text, so they agree
    // unless a test scripts another answer. At 200,003 bytes it is far longer than the 1000 at
    // which one case cuts the download.
    const std::string installer = std::string(200'000, 'z') + "end";
    MapEnv env;
    std::shared_ptr<test::FakeUpdateView> view = std::make_shared<test::FakeUpdateView>();
    std::shared_ptr<test::FakeDetachedLauncher> launcher = std::make_shared<test::FakeDetachedLauncher>();
    // Declared last and so destroyed first, while env, which its folder callback reads through
    // this, is still alive.
    std::unique_ptr<UpdateFlow> m_flow;
};

TEST_F(UpdateFlowTest, OffersANewerBuildDismissibleWithLaterOrForcedWithout) {
    struct Case {
        qint64 running;
        int build, minimum;
        bool forced;
    };
    // Running build 156 is optional against a minimum of 150 and forced against 157. Build 0,
    // which is what an unreadable build number counts as, lies below even a minimum of 1.
    for (const Case c : {Case{156, 160, 150, false}, Case{156, 160, 157, true}, Case{0, 160, 1, true}}) {
        SCOPED_TRACE(c.running);
        view->dialogs.clear();
        publish(c.build, c.minimum);
        auto& f = flow(c.running);
        check(f, false);
        ASSERT_EQ(view->dialogs.size(), 1u);
        // The reference stays valid after the temporary pointer is gone, because view->dialogs
        // holds the dialog until the next round clears it.
        const auto& offer = *dialog(0);
        EXPECT_EQ(offer.content.version, "1.2.0");
        EXPECT_EQ(offer.content.notes, "修复了一些问题");
        EXPECT_EQ(offer.content.mandatory, c.forced);
        EXPECT_EQ(offer.dismissible, !c.forced);
        EXPECT_EQ(bool(offer.content.later), !c.forced);
        EXPECT_FALSE(offer.content.progress);
        // A check lasts as long as its offer is open; it ends only when the offer is answered or
        // closed.
        EXPECT_TRUE(f.checking());
        if (offer.content.later) {
            offer.content.later();
        } else {
            // A forced offer has no "later" callback, so closing the dialog directly is what ends
            // this check.
            dialog(0)->close();
        }
        pumpUntil([&] { return !f.checking(); });
        EXPECT_FALSE(f.checking());
    }
    EXPECT_TRUE(snacks().isEmpty());
}

TEST_F(UpdateFlowTest, TheSameBuildIsReportedOnlyToAManualCheck) {
    publish(156, 150);
    auto& f = flow(156);
    check(f, false);
    EXPECT_TRUE(view->dialogs.empty());
    EXPECT_TRUE(snacks().isEmpty());
    check(f, true);
    EXPECT_TRUE(view->dialogs.empty());
    EXPECT_EQ(snacks(), QStringList{"已是最新版本"});
    EXPECT_EQ(view->snackHost->durations, std::vector<Millis>{4s});
}

TEST_F(UpdateFlowTest, EveryFailedCheckShowsTheManualSnackAndNothingWhenAutomatic) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // Used by each case that names no text of its own; only the 404 answer has a separate
        // message.
        const char* manualSnack = "暂时无法检查更新";
    };
    const std::vector<Case> cases = {
        {"nothing published (404)", [] {}, "尚未发布正式版本，暂时没有可用的安装包。"},
        {"invalid document",
         [&] {
             board->publish(standin::Json{{"version", "1.2.0"}});
         }},
        {"not JSON",
         [&] { service.scriptFault("GET", "/v1/app/latest", standin::Fault::rawStatus(200, "<html>")); }},
        {"connection dropped",
         [&] { service.scriptFault("GET", "/v1/app/latest", standin::Fault::dropped()); }},
        {"server error",
         [&] { service.scriptFault("GET", "/v1/app/latest", standin::Fault::rawStatus(502, "")); }},
    };
    for (const bool manual : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (manual ? " manual" : " automatic"));
            // Undoes the document published by an earlier case. Without this, the 404 case of the
            // manual round would still find the invalid document from the automatic round and show
            // the general message.
            board->withdraw();
            view->snackHost->shown.clear();
            c.arrange();
            auto& f = flow();
            check(f, manual);
            EXPECT_FALSE(f.checking());
            EXPECT_TRUE(view->dialogs.empty());
            EXPECT_EQ(snacks(), manual ? QStringList{QString::fromUtf8(c.manualSnack)} : QStringList{});
        }
    }
    // An address off the release hosts never reaches the network.
    view->snackHost->shown.clear();
    // The list is shared with the flows made above, so their dials have to be removed before it
    // can prove that this one made none.
    dialled->clear();
    UpdateFlow offHosts(
        {QStringLiteral("https://api.zomel-standin.example:18443"), 156, network(), {}, launcher});
    check(offHosts, true);
    EXPECT_EQ(snacks(), QStringList{"暂时无法检查更新"});
    EXPECT_TRUE(dialled->isEmpty());
}

TEST_F(UpdateFlowTest, OneCheckAtATimeAndNoSecondOffer) {
    publish(156, 150);
    // Holds the first answer back long enough for the second call to arrive while the request is
    // still open.
    service.scriptFault("GET", "/v1/app/latest", standin::Fault::delayed(300ms));
    auto& f = flow(156);
    // A manual request while an automatic check waits: one request, reported as manual.
    startDetached(f.checkForUpdate(view, {}, false));
    startDetached(f.checkForUpdate(view, {}, true));
    pumpUntil([&] { return !f.checking(); });
    EXPECT_EQ(service.count("GET", "/v1/app/latest"), 1);
    EXPECT_EQ(snacks(), QStringList{"已是最新版本"});

    publish(160, 150);
    check(f, false);
    ASSERT_EQ(view->dialogs.size(), 1u);
    // With the offer still open, neither of these calls sends a request. The count stays at 2: one
    // for the joined pair above and one for the check that opened the offer.
    check(f, true);
    check(f, false);
    EXPECT_EQ(view->dialogs.size(), 1u);
    EXPECT_EQ(service.count("GET", "/v1/app/latest"), 2);
    EXPECT_EQ(snacks(), QStringList{"已是最新版本"});
}

TEST_F(UpdateFlowTest, UpgradeDownloadsDisconnectsChecksAgainAndStartsTheInstallerSilently) {
    publish(160, 150);
    auto& f = flow();
    QStringList events;
    check(f, false, [&]() -> Task<void> {
        // Notes how many installers had been started when the disconnect ran, so "0 starts" proves
        // the order of the two steps.
        events << QStringLiteral("disconnect, %1 starts").arg(launcher->starts.size());
        co_return;
    });
    upgrade();

    const auto& progress = *dialog(1);
    // An optional update: nothing says the running build can no longer be used.
    EXPECT_FALSE(progress.content.mandatory);
    EXPECT_FALSE(progress.dismissible);
    EXPECT_FALSE(progress.content.later);
    // The value the dialog opened with. The list checked next holds the values reported during the
    // download, which must not fall and must end at 1.
    EXPECT_EQ(progress.content.progress, 0.0);
    ASSERT_FALSE(progress.progress.empty());
    EXPECT_TRUE(std::is_sorted(progress.progress.begin(), progress.progress.end()));
    EXPECT_DOUBLE_EQ(progress.progress.back(), 1.0);

    EXPECT_EQ(events, QStringList{"disconnect, 0 starts"});
    ASSERT_EQ(launcher->starts.size(), 1u);
    const auto& start = launcher->starts[0];
    EXPECT_EQ(start.program, QDir(folder()).absoluteFilePath(QStringLiteral("zomel-setup-1.2.0.exe")));
    EXPECT_TRUE(QDir::isAbsolutePath(start.program));
    EXPECT_EQ(start.arguments, (QStringList{"/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS"}));
    EXPECT_EQ(start.content.toStdString(), installer);
    EXPECT_TRUE(snacks().isEmpty());
    // The offer stays; only the progress dialog closed.
    EXPECT_TRUE(dialog(0)->isOpen());
    EXPECT_FALSE(dialog(1)->isOpen());
}

TEST_F(UpdateFlowTest, WithoutAnEngineTheInstallerStartsAtOnce) {
    publish(160, 157);
    check(flow(), false);
    upgrade();
    EXPECT_EQ(launcher->starts.size(), 1u);
    // A forced update's progress keeps saying why it cannot wait.
    EXPECT_TRUE(dialog(1)->content.mandatory);
}

TEST_F(UpdateFlowTest, AnInstallerChangedWhileTheTunnelDisconnectsIsDeletedAndNeverStarted) {
    publish(160, 150);
    const QString file = QDir(folder()).absoluteFilePath(QStringLiteral("zomel-setup-1.2.0.exe"));
    // The disconnect runs between the download and the start, so the file is replaced after it was
    // downloaded in full. The flow therefore has to compare the digest again after this step. The
    // file object is local to the coroutine, so it is closed and its bytes are written out before
    // the flow goes on.
    check(flow(), false, [&]() -> Task<void> {
        QFile swapped(file);
        EXPECT_TRUE(swapped.open(QIODevice::WriteOnly | QIODevice::Truncate));
        swapped.write("someone else's program");
        co_return;
    });
    upgrade();
    EXPECT_TRUE(launcher->starts.empty());
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_EQ(snacks(), QStringList{"安装包校验不一致，已删除"});
    EXPECT_TRUE(dialog(0)->isOpen());
}

TEST_F(UpdateFlowTest, FailuresOfTheUpgradeShowTheirMessageAndKeepTheOffer) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        EngineDisconnect engine;
        const char* message;
    };
    // The folder case has to stay last, because the link it leaves in place of the update folder
    // would break the downloads of cases after it.
    const std::vector<Case> cases = {
        {"bad status",
         [&] { releases.script(kInstallerPath, Answer::withStatus(500)); },
         {},
         "下载失败（500）"},
        {"tampered download",
         [&] { releases.script(kInstallerPath, Answer::replaced("other")); },
         {},
         "安装包校验不一致，已删除"},
        {"cut download",
         [&] { releases.script(kInstallerPath, Answer::cutAfter(1000)); },
         {},
         "升级没有完成，请稍后再试"},
        {"disconnect failed", [] {},
         []() -> Task<void> {
             throw std::runtime_error("engine");
             // Not reached, but it makes the lambda a coroutine, so the exception is raised inside
             // the task and not by the call that creates it.
             co_return;
         },
         "升级没有完成，请稍后再试"},
        {"start failed", [&] { launcher->fail = true; }, {}, "升级没有完成，请稍后再试"},
        {"updates folder is a link",
         [&] {
             // The folder is there from the earlier downloads, and a link cannot be created under
             // a name that is taken.
             QDir(folder()).removeRecursively();
             QDir().mkpath(temp.path() + QStringLiteral("/elsewhere"));
             QFile::link(temp.path() + QStringLiteral("/elsewhere"), folder());
         },
         {},
         "升级没有完成，请稍后再试"},
    };
    publish(160, 150);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        view->dialogs.clear();
        view->snackHost->shown.clear();
        // Set by the "start failed" case and would otherwise carry over into the next one.
        launcher->fail = false;
        c.arrange();
        check(flow(), false, c.engine);
        upgrade();
        EXPECT_EQ(snacks(), QStringList{QString::fromUtf8(c.message)});
        // The list is not cleared between cases, so this covers the earlier ones as well.
        EXPECT_TRUE(launcher->starts.empty());
        EXPECT_TRUE(dialog(0)->isOpen());
        EXPECT_FALSE(dialog(1)->isOpen());
    }
    // Nothing may have been written through the link into its target.
    EXPECT_TRUE(QDir(temp.path() + QStringLiteral("/elsewhere")).isEmpty());
}

} // namespace
