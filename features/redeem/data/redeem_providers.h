#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/redeem/data/redeem_api.h"

namespace zm::redeem {

inline const Provider<RedeemApi> redeemApiProvider{
    [](Ref& ref) { return std::make_shared<RedeemApi>(data::apiSourceOf(ref)); }};

} // namespace zm::redeem
