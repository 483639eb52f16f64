#pragma once

#include "core/async/guard.h"
#include "core/async/task.h"
#include "features/update/data/release_info.h"
#include "features/update/data/update_network.h"
#include "features/update/state/detached_launcher.h"
#include "features/update/state/update_view.h"

#include <QStringList>

#include <functional>
#include <memory>

namespace zm::update {

// Disconnects the tunnel before the installer starts; empty when there is no engine.
using EngineDisconnect = std::function<Task<void>()>;

struct UpdateFlowOptions {
    // The release check goes below it.
    QString apiBaseUrl;
    // The host program's build; 0 when its number does not parse.
    qint64 runningBuild = 0;
    UpdateNetwork network;
    // The folder installers are downloaded to; throws when it is refused.
    std::function<QString()> updateFolder;
    std::shared_ptr<DetachedLauncher> launcher;
};

// The self-update: checks the latest release, offers a newer build in the
// update prompt (not dismissible when the running build is below the
// release's minimum), and on consent downloads and verifies the installer,
// disconnects the tunnel, checks the file once more and starts it detached
// and silent.
//
// One check runs at a time and no offer opens over an unanswered one: a
// check asked for meanwhile adds nothing, except that a manual one makes the
// running check report its outcome. A manual check shows that no release is
// published when the service says so, "暂时无法检查更新" for every other
// failure and "已是最新版本" when there is nothing newer; an automatic one
// shows nothing but the offer.
class UpdateFlow {
public:
    explicit UpdateFlow(UpdateFlowOptions options);
    ~UpdateFlow();
    UpdateFlow(const UpdateFlow&) = delete;
    UpdateFlow& operator=(const UpdateFlow&) = delete;

    // Never throws. Completes when the offer, if one opened, has closed.
    Task<void> checkForUpdate(std::shared_ptr<UpdateView> view, EngineDisconnect engine, bool manual = false);

    bool checking() const { return m_check != nullptr; }

    // "/SILENT", "/CLOSEAPPLICATIONS", "/RESTARTAPPLICATIONS".
    static QStringList installerArguments();

private:
    struct Check;

    Task<void> runCheck(std::shared_ptr<Check> check, EngineDisconnect engine);
    void offerUpgrade(const std::shared_ptr<UpdateView>& view, const AppReleaseInfo& release, bool forced,
                      const EngineDisconnect& engine);
    Task<void> upgrade(std::shared_ptr<UpdateView> view, AppReleaseInfo release, bool forced,
                       EngineDisconnect engine);
    static Task<void> install(UpdateFlowOptions options, std::shared_ptr<UpdateDialog> progress,
                              AppReleaseInfo release, EngineDisconnect engine);

    UpdateFlowOptions m_options;
    std::shared_ptr<Check> m_check;
    bool m_upgrading = false;
    Liveness m_liveness;
};

} // namespace zm::update
