#pragma once

#include "core/state/provider_container.h"
#include "features/update/data/app_info_api.h"
#include "features/update/state/update_flow.h"

namespace zm::update {

// One AppInfoApi over the watched API client.
extern const Provider<AppInfoApi> appInfoApiProvider;

// The app's one update flow (checks run one at a time across screens): the
// built-in API base address, the host program's build, direct connections,
// the "updates" folder of the environment's data folder and detached starts.
extern const Provider<UpdateFlow> updateFlowProvider;

// How the flow takes the tunnel down before the installer starts, handed to
// the update scheduler and the settings screen's check. Empty here; the
// connection controller fills it with its disconnect.
extern const ValueProvider<EngineDisconnect> updateEngineDisconnectProvider;

} // namespace zm::update
