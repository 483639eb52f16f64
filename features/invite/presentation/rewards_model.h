#pragma once

#ifndef Q_MOC_RUN
#include "core/state/qml/qml_value.h"
#include "core/ui/page_model.h"
#include "core/views/refresh_action.h"
#include "features/common/data/paged_loader.h"
#include "features/invite/data/invite_reward.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::invite {

// The invitation rewards, page by page, each with its value, its status at
// the current time and what that status means.
class RewardsModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(QVariantList rewards READ rewards NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(bool rewardsDisabled READ rewardsDisabled NOTIFY changed)
    Q_PROPERTY(QObject* refresh READ refreshAction CONSTANT)

public:
    explicit RewardsModel(const ui::PageScope& scope, QObject* parent = nullptr);

    // One map per reward: id, value, status, statusCode, hint, time.
    QVariantList rewards() const;
    bool loading() const { return m_loader.loading(); }
    bool failed() const { return m_loader.failed(); }
    bool hasMore() const { return m_loader.hasMore(); }
    // The loaded invitation information says rewards are off.
    bool rewardsDisabled() const { return m_rewardsDisabled; }
    // The pull of the list: starts over from the first page.
    RefreshAction* refreshAction() const { return m_refresh; }

    // The next page, or the first one with `reset`.
    Q_INVOKABLE void load(bool reset = false) { launch(loadPage(reset), QStringLiteral("load rewards")); }
    // The footer's retry: from the start while nothing is shown, else the page that failed.
    Q_INVOKABLE void retry() { load(m_loader.items().empty()); }
    Task<void> loadPage(bool reset) { return m_loader.load(reset); }

signals:
    void changed();

private:
    data::PagedLoader<InviteReward> m_loader;
    QmlAsyncValue* m_info = nullptr;
    bool m_rewardsDisabled = false;
    RefreshAction* m_refresh = nullptr;
};

} // namespace zm::invite
