/*
 * Declares the provider through which the models obtain the LedgerApi.
 */
#pragma once

#include "core/state/provider_container.h"
#include "features/ledger/data/ledger_api.h"

namespace zm::ledger {

extern const Provider<LedgerApi> ledgerApiProvider;

} // namespace zm::ledger
