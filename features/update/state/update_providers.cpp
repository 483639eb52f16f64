#include "features/update/state/update_providers.h"

#include "core/config/api_base_url.h"
#include "core/config/package_info.h"
#include "core/network/api/api_client.h"
#include "core/network/api/api_client_provider.h"
#include "core/providers/core_providers.h"
#include "features/update/data/update_folder.h"

namespace zm::update {

const Provider<AppInfoApi> appInfoApiProvider{[](Ref& ref) {
                                                  const auto api = ref.watch(apiClientProvider);
                                                  return std::make_shared<AppInfoApi>([api](QueryMap query) {
                                                      return api->getPublic(std::move(query));
                                                  });
                                              },
                                              {.name = "appInfoApiProvider"}};

const Provider<UpdateFlow> updateFlowProvider{
    [](Ref& ref) {
        const auto env = ref.watch(envProvider);
        UpdateFlowOptions options;
        options.apiBaseUrl = checkedApiBaseUrl();
        options.runningBuild = buildNumberOf(PackageInfo::current().buildNumber);
        // The clock provider's clock lives as long as the container.
        options.network = directUpdateNetwork(*ref.watch(clockProvider));
        options.updateFolder = [env] { return updateDirectory(*env); };
        options.launcher = std::make_shared<QtDetachedLauncher>();
        return std::make_shared<UpdateFlow>(std::move(options));
    },
    {.name = "updateFlowProvider"}};

const ValueProvider<EngineDisconnect> updateEngineDisconnectProvider{
    [](Ref&) { return EngineDisconnect(); }, {.name = "updateEngineDisconnectProvider"}};

} // namespace zm::update
