#pragma once

#include "features/common/data/api_calls.h"
#include "features/trial/data/trial_status.h"

namespace zm {
class DurableIdStore;
}

namespace zm::trial {

using DurableIdSource = std::function<std::shared_ptr<DurableIdStore>()>;

// The account's free trial.
class TrialApi {
public:
    TrialApi(data::ApiSource api, DurableIdSource ids)
        : m_api(std::move(api))
        , m_ids(std::move(ids)) {}

    Task<TrialStatus> status();
    // Claims with this installation's id, so a second trial on the same
    // machine can be refused. A failed write of a new id fails the claim
    // before anything is sent.
    Task<TrialGrant> claim();
    Task<QString> installId();

private:
    data::ApiSource m_api;
    DurableIdSource m_ids;
};

} // namespace zm::trial
