/*
 * Drives an update from the release check to the started installer. checkForUpdate keeps the
 * shared Check that marks a check as running; runCheck fetches the release, then reports the
 * outcome or opens the offer and waits until it closes. The offer's upgrade callback starts a
 * detached task that runs beside the waiting check and goes through install for the download,
 * disconnect, second hash and start, in that order. These tasks can outlast the flow, so after a
 * wait a liveness guard is consulted before its members are touched.
 */
#include "features/update/state/update_flow.h"

#include "core/async/detached.h"
#include "features/update/data/release_check.h"
#include "features/update/data/release_download.h"
#include "features/update/data/update_rejected.h"
#include "features/update/data/verified_installer.h"

namespace zm::update {
namespace {

constexpr Millis kSnackDuration = std::chrono::seconds(4);

// A screen without a snack host passes null, and the message is dropped.
void showSnack(const std::shared_ptr<SnackMessages>& snacks, const QString& text) {
    if (snacks)
        snacks->show(text, kSnackDuration);
}

} // namespace

// Shared by checkForUpdate and the suspended runCheck, so a later manual request can change how
// the running check reports.
struct UpdateFlow::Check {
    bool manual = false;
    // Where the outcome is reported: the screen of the latest manual request.
    std::shared_ptr<UpdateView> view;
    // Set just before the offer opens; from then on a manual request no longer redirects the
    // check, since its outcome is already on screen.
    bool offering = false;
};

UpdateFlow::UpdateFlow(UpdateFlowOptions options)
    : m_options(std::move(options)) {}

UpdateFlow::~UpdateFlow() = default;

QStringList UpdateFlow::installerArguments() {
    return {QStringLiteral("/SILENT"), QStringLiteral("/CLOSEAPPLICATIONS"),
            QStringLiteral("/RESTARTAPPLICATIONS")};
}

Task<void> UpdateFlow::checkForUpdate(std::shared_ptr<UpdateView> view, EngineDisconnect engine,
                                      bool manual) {
    if (m_check) {
        // If a scheduled check is waiting for the server when the user asks for one, its result
        // goes to the user's screen. The second caller returns at once, and its `engine` is
        // dropped in favour of the first one's.
        if (manual && !m_check->offering) {
            m_check->manual = true;
            m_check->view = std::move(view);
        }
        co_return;
    }
    auto check = std::make_shared<Check>(Check{manual, std::move(view), false});
    m_check = check;
    const auto guard = m_liveness.guard();
    try {
        co_await runCheck(check, std::move(engine));
    } catch (...) {
        // A screen's failure must not end the check's bookkeeping.
    }
    // The guard is tested first: once the flow is gone, m_check may not even be read.
    if (!guard.stale() && m_check == check)
        m_check.reset();
}

Task<void> UpdateFlow::runCheck(std::shared_ptr<Check> check, EngineDisconnect engine) {
    const auto guard = m_liveness.guard();
    const qint64 runningBuild = m_options.runningBuild;
    std::optional<AppReleaseInfo> release;
    bool failed = false;
    bool noRelease = false;
    try {
        release = co_await fetchLatest(m_options.apiBaseUrl, m_options.network);
    } catch (const NoReleasePublished&) {
        noRelease = true;
    } catch (...) {
        failed = true;
    }
    // The view is read from `check` after the wait, because a manual request may have replaced it
    // meanwhile.
    if (guard.stale() || !check->view->mounted())
        co_return;
    if (noRelease || failed || !release) {
        if (check->manual)
            showSnack(check->view->snacks(),
                      noRelease ? noReleaseMessage() : QStringLiteral("暂时无法检查更新"));
        co_return;
    }
    const UpdateKind kind = updateKindFor(runningBuild, *release);
    if (kind == UpdateKind::current) {
        if (check->manual)
            showSnack(check->view->snacks(), QStringLiteral("已是最新版本"));
        co_return;
    }

    const bool forced = kind == UpdateKind::forced;
    check->offering = true;
    // The later callback has to exist before the dialog it closes, so it reads this slot, filled
    // once openDialog returns. The weak pointer keeps the callback from owning the dialog that
    // receives it.
    auto slot = std::make_shared<std::weak_ptr<UpdateDialog>>();
    UpdatePromptContent content;
    content.version = release->version;
    content.notes = release->notes;
    content.mandatory = forced;
    content.upgrade = [this, guard, view = check->view, release = *release, forced, engine] {
        if (!guard.stale())
            offerUpgrade(view, release, forced, engine);
    };
    // A forced offer leaves `later` empty and is opened as not dismissible, so the user has no way
    // to put it off.
    if (!forced) {
        content.later = [slot] {
            if (const auto dialog = slot->lock())
                dialog->close();
        };
    }
    const auto dialog = check->view->openDialog(std::move(content), !forced);
    *slot = dialog;
    // The check counts as running until the offer closes, which keeps the next scheduled check
    // from opening a second offer on top.
    co_await dialog->closed();
}

void UpdateFlow::offerUpgrade(const std::shared_ptr<UpdateView>& view, const AppReleaseInfo& release,
                              bool forced, const EngineDisconnect& engine) {
    // The progress dialog covers the offer; a second tap has nothing to start.
    if (m_upgrading)
        return;
    startDetached(upgrade(view, release, forced, engine), QStringLiteral("update"));
}

Task<void> UpdateFlow::upgrade(std::shared_ptr<UpdateView> view, AppReleaseInfo release, bool forced,
                               EngineDisconnect engine) {
    // Set before the first wait, so a repeated tap during the download finds it true.
    m_upgrading = true;
    const auto guard = m_liveness.guard();
    const auto snacks = view->snacks();
    UpdatePromptContent content;
    content.version = release.version;
    content.notes = release.notes;
    // The red line says the running build may no longer be used: only true
    // of a forced update. The progress form has no buttons either way.
    content.mandatory = forced;
    content.upgrade = [] {};
    content.progress = 0.0;
    const auto progress = view->openDialog(std::move(content), false);

    std::optional<QString> failure;
    try {
        // install gets its own copy of the options, so it can finish even if the flow is destroyed
        // during the download.
        co_await install(m_options, progress, release, std::move(engine));
    } catch (const UpdateRejected& rejected) {
        failure = rejected.message();
    } catch (...) {
        failure = QStringLiteral("升级没有完成，请稍后再试");
    }
    if (failure)
        showSnack(snacks, *failure);
    // The offer stays open after a failure, so the user can try again or choose later.
    if (view->mounted())
        progress->close();
    if (!guard.stale())
        m_upgrading = false;
}

Task<void> UpdateFlow::install(UpdateFlowOptions options, std::shared_ptr<UpdateDialog> progress,
                               AppReleaseInfo release, EngineDisconnect engine) {
    const QUrl url(release.url);
    const QString folder = options.updateFolder();
    DownloadProgress report = [progress](qint64 received, qint64 total) {
        // 30 of 120 bytes received gives 0.25.
        progress->setProgress(double(received) / double(total));
    };
    const QString file = co_await downloadRelease(folder, releaseFileName(url), std::move(report),
                                                  release.sha256, release.url, options.network);
    // Reached only after a successful download, so a failed one leaves the tunnel up.
    if (engine)
        co_await engine();
    // What starts is what was checked this very moment.
    const VerifiedInstaller installer(file, release.sha256);
    // `installer` stays in scope across this call; on Windows that keeps the file pinned until the
    // start has been requested.
    options.launcher->startDetached(installer.path(), installerArguments());
}

} // namespace zm::update
