#pragma once

#include "features/session/data/account_summary.h"

#include <QString>
#include <QVariantMap>

namespace zm::settings {

// The texts the settings screen takes from the account summary.
struct SettingsSummary {
    QString accountNo;
    QString backupSubtitle;
    QString deviceSubtitle;
    QString balanceSubtitle;

    bool operator==(const SettingsSummary&) const = default;
    // accountNo, backupSubtitle, deviceSubtitle, balanceSubtitle for QML.
    QVariantMap toVariant() const;
};

// An absent member gives its fallback text.
SettingsSummary settingsSummary(const session::AccountSummary& me);

// The balance as the settings screen shows it: "0" when there is none, "—"
// when it comes in a form other than a decimal text.
QString settingsBalanceLabel(const session::AccountSummary& me);

} // namespace zm::settings
