/*
 * Builds the RedeemApi on the container's api source, so callers get it without knowing how
 * requests are made.
 */
#include "features/redeem/data/redeem_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::redeem {

const Provider<RedeemApi> redeemApiProvider{
    [](Ref& ref) { return std::make_shared<RedeemApi>(data::apiSourceOf(ref)); },
    {.name = "redeemApiProvider"}};

} // namespace zm::redeem
