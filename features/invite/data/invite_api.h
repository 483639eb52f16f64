#pragma once

#include "features/common/data/api_calls.h"
#include "features/invite/data/invite_info.h"
#include "features/invite/data/invite_reward.h"

namespace zm::invite {

// The invitation programme of the signed-in account. Stateless.
class InviteApi {
public:
    explicit InviteApi(data::ApiSource api)
        : m_api(std::move(api)) {}

    Task<InviteInfo> info();
    // Binds to a friend's code typed ("MANUAL") or pasted ("CLIPBOARD"). A text
    // without a code or another method throws std::invalid_argument
    // ("Invalid invite payload") before anything is sent. The caller keeps one
    // idempotency key per attempt.
    Task<InviteBindResult> bind(QString text, QString idempotencyKey, QString method);
    // 20 rewards a page; none as cursor asks for the first.
    Task<data::Page<InviteReward>> rewards(std::optional<QString> cursor);

private:
    data::ApiSource m_api;
};

} // namespace zm::invite
