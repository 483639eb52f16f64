#pragma once

#include "core/state/provider_container.h"
#include "features/trial/data/trial_api.h"

namespace zm::trial {

extern const Provider<TrialApi> trialApiProvider;
// Fetched when a screen first watches it; dropped when none does.
extern const AsyncProvider<TrialStatus> trialStatusProvider;

} // namespace zm::trial
