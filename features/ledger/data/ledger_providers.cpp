/*
 * Builds the LedgerApi from the API source that the container's ref supplies.
 */
#include "features/ledger/data/ledger_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::ledger {

const Provider<LedgerApi> ledgerApiProvider{
    [](Ref& ref) { return std::make_shared<LedgerApi>(data::apiSourceOf(ref)); },
    {.name = "ledgerApiProvider"}};

} // namespace zm::ledger
