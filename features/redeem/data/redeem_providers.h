/*
 * Declares the provider through which a redeem call gets its api.
 */
#pragma once

#include "core/state/provider_container.h"
#include "features/redeem/data/redeem_api.h"

namespace zm::redeem {

extern const Provider<RedeemApi> redeemApiProvider;

} // namespace zm::redeem
