/*
 * Shows one of two ledgers through a single paged loader. The selected flag decides which one the
 * loader's fetch function asks for, so switching means setting the flag and loading again from the
 * first page. The loader's callback emits changed, and QML then reads the entries anew.
 */
#include "features/ledger/presentation/ledger_model.h"

#include "features/ledger/data/ledger_providers.h"
#include "features/ledger/presentation/ledger_texts.h"

namespace zm::ledger {

LedgerModel::LedgerModel(const ui::PageScope& scope, QObject* parent)
    : PageModel(scope, parent)
    , m_loader(
          // Reads the selected ledger when the page is asked for, not after.
          [this, api = container().read(ledgerApiProvider)](std::optional<QString> cursor) {
              return api->list(m_entitlements, std::move(cursor));
          },
          [](const LedgerEntry& entry) { return entry.id; }, [this] { emit changed(); }) {
    m_refresh = new RefreshAction([this] { return loadPage(true); }, this);
    load(true);
}

// Each read builds the rows again from the loader's items; a missing note becomes an empty text,
// so the key is present in every row.
QVariantList LedgerModel::entries() const {
    QVariantList list;
    for (const LedgerEntry& entry : m_loader.items())
        list.push_back(QVariantMap{
            {QStringLiteral("id"), entry.id},
            {QStringLiteral("label"), ledgerKindLabel(entry.kind)},
            {QStringLiteral("value"), ledgerValueText(entry)},
            {QStringLiteral("time"), ledgerTimeText(entry.createdAt)},
            {QStringLiteral("note"), entry.note.value_or(QString())},
        });
    return list;
}

QString LedgerModel::errorText() const {
    return m_loader.failed() ? QStringLiteral("暂时无法加载，请重试") : QString();
}

void LedgerModel::select(bool entitlements) {
    // The flag must be set before load, because the fetch function reads it when it asks for the
    // page; the other way round the old ledger could be requested.
    m_entitlements = entitlements;
    emit changed();
    load(true);
}

} // namespace zm::ledger

#include "moc_ledger_model.cpp"
