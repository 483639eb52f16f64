#pragma once

#include "features/redeem/data/redeem_result.h"

namespace zm::redeem {

// "已在当前到期时间上增加 30 天" when the card extended a plan, else "已开通" + the card's name.
QString redeemResultTitle(const RedeemResult& result);
// "L2 · 3 台设备 · 不限流量 · 到期 2025-01-31 08:00" (expiry in local time, when given).
QString redeemResultLine(const RedeemResult& result);

} // namespace zm::redeem
