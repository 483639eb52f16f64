#pragma once

#include "core/state/provider_container.h"
#include "features/invite/data/invite_api.h"

namespace zm::invite {

extern const Provider<InviteApi> inviteApiProvider;
// Invalidated after a successful bind and by the screens' refresh.
extern const AsyncProvider<InviteInfo> inviteInfoProvider;

} // namespace zm::invite
