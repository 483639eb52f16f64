/*
 * Backs the settings screen: it binds the account summary as display texts, pushes the pages
 * behind the rows and runs the manual update check. The summary goes from its provider through
 * settingsSummary into m_me, and both retry and reload work by invalidating meProvider. The update
 * check is a coroutine that may outlive the page, so it holds a liveness guard and hands the flow
 * a view that counts as unmounted once the page has gone.
 */
#include "features/settings/presentation/settings_model.h"

#include "core/ui/routes.h"
#include "core/views/refresh_action.h"
#include "core/views/support_sheet.h"
#include "features/session/state/session_controller.h"
#include "features/settings/presentation/settings_summary.h"
#include "features/update/state/update_providers.h"
#include "zm/build_config.h"

namespace zm::settings {
namespace {

// The update prompt of the app's column, shown only while this page lives.
class PageUpdateView final : public update::UpdateView {
public:
    PageUpdateView(Liveness::Guard page, std::shared_ptr<update::UpdateView> prompts)
        : m_page(std::move(page))
        , m_prompts(std::move(prompts)) {}

    // False as soon as the page has gone, even while the app's column is still there.
    bool mounted() const override { return m_page.alive() && m_prompts && m_prompts->mounted(); }
    std::shared_ptr<update::UpdateDialog> openDialog(update::UpdatePromptContent content,
                                                     bool dismissible) override {
        // Needs a true mounted() beforehand, since m_prompts may be null and is dereferenced here
        // without a check.
        return m_prompts->openDialog(std::move(content), dismissible);
    }
    std::shared_ptr<update::SnackMessages> snacks() override { return m_prompts->snacks(); }

private:
    Liveness::Guard m_page;
    std::shared_ptr<update::UpdateView> m_prompts;
};

} // namespace

SettingsModel::SettingsModel(const ui::PageScope& scope, std::shared_ptr<update::UpdateView> prompts)
    : PageModel(scope)
    , m_prompts(std::move(prompts)) {
    m_me = bindAsync(
        container(), accountSummaryProvider,
        [](const session::AccountSummary& me) { return settingsSummary(me).toVariant(); }, this);
    m_refresh = new RefreshAction([this] { return reload(); }, this);
    // Read once, which fits the CONSTANT property: a later change in the container does not reach
    // this page.
    m_supportAvailable = zm::supportAvailable(container());
}

SettingsModel::~SettingsModel() = default;

QObject* SettingsModel::refresh() const {
    return m_refresh;
}

QString SettingsModel::version() const {
    // The length is passed along, so the text need not end in a null character.
    return QString::fromUtf8(config::kAppVersion.data(), qsizetype(config::kAppVersion.size()));
}

void SettingsModel::openAccount() {
    pushPage(routes::kAccount);
}

void SettingsModel::openDevices() {
    pushPage(routes::kDevices);
}

void SettingsModel::openBalance() {
    pushPage(routes::kBalance);
}

void SettingsModel::openTraffic() {
    pushPage(routes::kTraffic);
}

void SettingsModel::openOrders() {
    pushPage(routes::kOrders);
}

void SettingsModel::openRedeem() {
    pushPage(routes::kRedeem);
}

void SettingsModel::openInvite() {
    pushPage(routes::kInvite);
}

void SettingsModel::openConnectionSettings() {
    pushPage(routes::kConnectionSettings);
}

void SettingsModel::openAbout() {
    pushPage(routes::kAbout);
}

void SettingsModel::retry() {
    (void)container().invalidate(meProvider);
}

// Ends normally even when the fetch fails, so the refresh action that runs it is released either
// way.
Task<void> SettingsModel::reload() {
    try {
        co_await container().invalidate(meProvider);
    } catch (...) {
        // The screen shows the error view; the pull only has to end.
    }
}

void SettingsModel::checkForUpdate() {
    launch(runUpdateCheck(), QStringLiteral("manual update check"));
}

Task<void> SettingsModel::runUpdateCheck() {
    // No suspension lies between this test and setting the flag, so a second tap cannot start
    // another check.
    if (m_checkingUpdate)
        co_return;
    setCheckingUpdate(true);
    // Taken before the first wait, because afterwards the model itself may have been destroyed.
    const auto page = alive();
    bool failed = false;
    try {
        // The flow runs one check at a time and reports its own outcomes; it
        // completes when its offer has closed.
        const auto flow = container().read(update::updateFlowProvider);
        // Named, not temporaries of the co_await expression: GCC 12 ends
        // such temporaries too early.
        auto view = std::make_shared<PageUpdateView>(page, m_prompts);
        // The tunnel goes down through the connection controller before an
        // installer starts.
        update::EngineDisconnect engine = container().read(update::updateEngineDisconnectProvider);
        co_await flow->checkForUpdate(std::move(view), std::move(engine), true);
    } catch (...) {
        // Only noted here: the guard has to be asked before overlays or members are touched.
        failed = true;
    }
    // Past this point members are used, so a page that has gone must leave here, with its flag
    // untouched.
    if (page.stale())
        co_return;
    if (failed)
        overlays().showSnack(QStringLiteral("暂时无法检查更新"));
    setCheckingUpdate(false);
}

void SettingsModel::contactSupport() {
    launch(showSupportSheet(scope()), QStringLiteral("support sheet"));
}

void SettingsModel::setCheckingUpdate(bool checking) {
    // Stores the new value and compares the old one in a single step; the signal goes out only on
    // a real change.
    if (std::exchange(m_checkingUpdate, checking) != checking)
        emit checkingUpdateChanged();
}

} // namespace zm::settings

#include "moc_settings_model.cpp"
