#pragma once

#include "core/async/task.h"

#include <QString>

namespace zm {
class DurableIdStore;
}

namespace zm::trial {

inline constexpr auto kInstallIdKey = "trial_install_id_v1";

// This installation's trial id: the stored one when it is a canonical UUID
// (either case, returned as stored), otherwise a new random one, written and
// awaited before it is returned. A failed write fails the call.
Task<QString> trialInstallId(DurableIdStore& store);

} // namespace zm::trial
