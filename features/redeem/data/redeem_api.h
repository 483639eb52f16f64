#pragma once

#include "features/common/data/api_calls.h"
#include "features/redeem/data/redeem_result.h"

namespace zm::redeem {

// Redeems prepaid cards.
class RedeemApi {
public:
    explicit RedeemApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    // Sends the code without the white space around it; a refusal arrives as
    // the service's ApiException ("已使用").
    Task<RedeemResult> redeem(QString code);

private:
    data::ApiSource m_api;
};

} // namespace zm::redeem
