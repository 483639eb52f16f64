#pragma once

#ifndef Q_MOC_RUN
#include "core/ui/page_model.h"
#include "core/views/refresh_action.h"
#include "features/common/data/paged_loader.h"
#include "features/ledger/data/ledger_entry.h"
#endif

#include <QtQml/qqmlregistration.h>

namespace zm::ledger {

// The balance ledger or the entitlement ledger, one at a time, page by page
// in the service's order.
class LedgerModel : public zm::ui::PageModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by C++ only")
    Q_PROPERTY(bool entitlements READ entitlements NOTIFY changed)
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool hasMore READ hasMore NOTIFY changed)
    Q_PROPERTY(QObject* refresh READ refreshAction CONSTANT)

public:
    explicit LedgerModel(const ui::PageScope& scope, QObject* parent = nullptr);

    bool entitlements() const { return m_entitlements; }
    // One map per entry: id, label, value, time, note.
    QVariantList entries() const;
    bool loading() const { return m_loader.loading(); }
    QString errorText() const;
    bool hasMore() const { return m_loader.hasMore(); }
    // The pull of the list: the selected ledger from its first page.
    RefreshAction* refreshAction() const { return m_refresh; }

    // Shows the entitlement ledger (true) or the balance ledger, from its first page.
    Q_INVOKABLE void select(bool entitlements);
    Q_INVOKABLE void load(bool reset = false) { launch(loadPage(reset), QStringLiteral("load ledger")); }
    // The footer's error button: from the start while nothing is shown, else the next page.
    Q_INVOKABLE void retry() { load(m_loader.items().empty()); }
    Task<void> loadPage(bool reset) { return m_loader.load(reset); }

signals:
    void changed();

private:
    bool m_entitlements = false;
    data::PagedLoader<LedgerEntry> m_loader;
    RefreshAction* m_refresh = nullptr;
};

} // namespace zm::ledger
