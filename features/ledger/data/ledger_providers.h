#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/ledger/data/ledger_api.h"

namespace zm::ledger {

inline const Provider<LedgerApi> ledgerApiProvider{
    [](Ref& ref) { return std::make_shared<LedgerApi>(data::apiSourceOf(ref)); }};

} // namespace zm::ledger
