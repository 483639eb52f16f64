#pragma once

#include "features/common/data/api_calls.h"
#include "features/ledger/data/ledger_entry.h"

namespace zm::ledger {

// Pages of the balance or the entitlement ledger.
class LedgerApi {
public:
    explicit LedgerApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    // 20 entries a page; none as cursor asks for the first.
    Task<LedgerBatch> list(bool entitlements, std::optional<QString> cursor);

private:
    data::ApiSource m_api;
};

} // namespace zm::ledger
