/*
 * Assembles the update flow from the app's environment, clock, package information and base
 * address, and exposes it through providers. In dev builds the base address and the connection
 * factory are replaced together: the address loses its port and the connections put it back when
 * dialling, so neither works without the other. The engine disconnect provided here is empty,
 * which the flow treats as nothing to disconnect.
 */
#include "features/update/state/update_providers.h"

#include "core/config/api_base_url.h"
#include "core/config/package_info.h"
#include "core/network/api/api_client.h"
#include "core/network/api/api_client_provider.h"
#include "core/network/api/dev_service_access.h"
#include "core/providers/core_providers.h"
#include "features/update/data/update_folder.h"
#include "zm/build_config.h"

namespace zm::update {
namespace {

// Dev builds: the release check and the download reach the service stand-in.
// Release addresses must name port 443 of a release host; the stand-in's API
// host is one, so the check asks that host without the stand-in's port, and
// connections to port 443 of it dial the stand-in's port instead.
class DevStandinPort final : public ConnectionFactory {
public:
    DevStandinPort(std::unique_ptr<ConnectionFactory> direct, QString host, int port)
        : m_direct(std::move(direct))
        , m_host(std::move(host))
        , m_port(port) {}

    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString> proxyHost,
                                              std::optional<quint16> proxyPort,
                                              Cancellation cancel) override {
        if (url.host().compare(m_host, Qt::CaseInsensitive) == 0 && url.port(443) == 443)
            url.setPort(m_port);
        // Not a coroutine itself: the port is rewritten during the call, and the direct factory's
        // task is handed back as it is.
        return m_direct->connect(std::move(url), std::move(proxyHost), proxyPort, std::move(cancel));
    }

private:
    std::unique_ptr<ConnectionFactory> m_direct;
    QString m_host;
    int m_port;
};

void useDevStandin(UpdateFlowOptions& options, const Env& env, Clock& clock) {
    const DevServiceAccess dev = devServiceAccess(env);
    QUrl base(dev.baseUrl);
    // Read before the port is removed below. A base address without one gives 443, which makes the
    // rewrite change nothing.
    const int port = base.port(443);
    base.setPort(-1);
    options.apiBaseUrl = base.toString();
    // Runs for each new set of connections. `dev` is captured by value because the local is gone
    // by then; the clock is only referenced and must outlive the options.
    options.network.connections = [dev, host = base.host(), port, &clock] {
        return std::make_unique<DevStandinPort>(makeDirectConnections(dev.resolver, clock, dev.tls), host,
                                                port);
    };
}

} // namespace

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
        // Must follow the assignments of apiBaseUrl and network, since it overwrites both.
        if constexpr (config::kBuildConfig == std::string_view("dev"))
            useDevStandin(options, *env, *ref.watch(clockProvider));
        // The folder is resolved when an installer is about to be downloaded, so a refused folder
        // fails that upgrade and not the creation of the flow. The captured pointer keeps the
        // environment alive until then.
        options.updateFolder = [env] { return updateDirectory(*env); };
        options.launcher = std::make_shared<QtDetachedLauncher>();
        return std::make_shared<UpdateFlow>(std::move(options));
    },
    {.name = "updateFlowProvider"}};

const ValueProvider<EngineDisconnect> updateEngineDisconnectProvider{
    [](Ref&) { return EngineDisconnect(); }, {.name = "updateEngineDisconnectProvider"}};

} // namespace zm::update
