#pragma once

#include "features/common/data/api_calls_provider.h"
#include "features/invite/data/invite_api.h"

namespace zm::invite {

inline const Provider<InviteApi> inviteApiProvider{
    [](Ref& ref) { return std::make_shared<InviteApi>(data::apiSourceOf(ref)); }};

// Invalidated after a successful bind and by the screens' refresh.
inline const AsyncProvider<InviteInfo> inviteInfoProvider{[](Ref& ref) -> Task<InviteInfo> {
                                                              const auto api = ref.watch(inviteApiProvider);
                                                              co_return co_await api->info();
                                                          },
                                                          kAutoDispose};

} // namespace zm::invite
