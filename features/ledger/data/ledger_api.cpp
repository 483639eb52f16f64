/*
 * Fetches one page of either ledger: the flag picks the path, the cursor goes into the query, and
 * the awaited answer is parsed, with format errors passing to the awaiting caller.
 */
#include "features/ledger/data/ledger_api.h"

#include "features/common/data/page_query.h"

namespace zm::ledger {

Task<LedgerBatch> LedgerApi::list(bool entitlements, std::optional<QString> cursor) {
    data::CallOptions options;
    options.query = data::pageQuery(cursor);
    const QString path =
        entitlements ? QStringLiteral("/v1/entitlements/ledger") : QStringLiteral("/v1/balance/ledger");
    const auto api = m_api();
    const json::Json answer = co_await api->call(QStringLiteral("GET"), path, options);
    co_return parseLedgerBatch(answer);
}

} // namespace zm::ledger
