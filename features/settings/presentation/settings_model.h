#pragma once

#ifndef Q_MOC_RUN // moc need not parse the standard library
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#include "features/update/state/update_flow.h"
#include "features/update/state/update_view.h"
#endif

#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zm {
class RefreshAction;
}

namespace zm::settings {

// The "我的" screen: the account card and the rows that lead to every
// account, commerce and app screen, the manual update check and, when
// support is configured, the support sheet.
class SettingsModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    // The account summary as settingsSummary texts (accountNo, ...).
    Q_PROPERTY(QObject* me READ me CONSTANT)
    Q_PROPERTY(QObject* refresh READ refresh CONSTANT)
    Q_PROPERTY(bool supportAvailable READ supportAvailable CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(bool checkingUpdate READ checkingUpdate NOTIFY checkingUpdateChanged)

public:
    // `prompts` opens the update prompt over the app's column.
    SettingsModel(const ui::PageScope& scope, std::shared_ptr<update::UpdateView> prompts);
    ~SettingsModel() override;

    QObject* me() const { return m_me; }
    QObject* refresh() const;
    bool supportAvailable() const { return m_supportAvailable; }
    QString version() const;
    bool checkingUpdate() const { return m_checkingUpdate; }

    // The screens the rows lead to, pushed over this one.
    Q_INVOKABLE void openAccount();
    Q_INVOKABLE void openDevices();
    Q_INVOKABLE void openBalance();
    Q_INVOKABLE void openTraffic();
    Q_INVOKABLE void openOrders();
    Q_INVOKABLE void openRedeem();
    Q_INVOKABLE void openInvite();
    Q_INVOKABLE void openConnectionSettings();
    Q_INVOKABLE void openAbout();
    // Discards the failed summary so it is fetched again.
    Q_INVOKABLE void retry();
    // The manual update check; ignored while one runs.
    Q_INVOKABLE void checkForUpdate();
    Q_INVOKABLE void contactSupport();

    // Discards the summary and completes when the new fetch has ended.
    Task<void> reload();
    Task<void> runUpdateCheck();

signals:
    void checkingUpdateChanged();

private:
    void setCheckingUpdate(bool checking);

    QmlAsyncValue* m_me = nullptr;
    RefreshAction* m_refresh = nullptr;
    bool m_supportAvailable = false;
    bool m_checkingUpdate = false;
    std::shared_ptr<update::UpdateView> m_prompts;
};

} // namespace zm::settings
