/*
 * Supplies the invite API and the programme's state to the provider container. The state provider
 * gets its API from the first provider and awaits info(), so a failed request or parse becomes
 * that provider's failure.
 */
#include "features/invite/data/invite_providers.h"

#include "features/common/data/api_calls_provider.h"

namespace zm::invite {

const Provider<InviteApi> inviteApiProvider{
    [](Ref& ref) { return std::make_shared<InviteApi>(data::apiSourceOf(ref)); },
    {.name = "inviteApiProvider"}};

const AsyncProvider<InviteInfo> inviteInfoProvider{[](Ref& ref) -> Task<InviteInfo> {
                                                       const auto api = ref.watch(inviteApiProvider);
                                                       co_return co_await api->info();
                                                   },
                                                   {.autoDispose = true, .name = "inviteInfoProvider"}};

} // namespace zm::invite
