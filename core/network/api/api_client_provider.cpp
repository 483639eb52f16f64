#include "core/network/api/api_client_provider.h"

#include "core/config/api_base_url.h"
#include "core/network/api/api_client_factory.h"
#include "core/network/resolver/name_resolver.h"
#include "core/providers/core_providers.h"
#include "core/providers/keep_alive.h"
#include "zm/build_config.h"

#include <QSslCertificate>

namespace zm {

namespace {

// Dev builds only: the local service stand-in stands in for the service. Its
// address, the host it answers for and its CA come from the environment; a
// release build has none of this.
class DevHostResolver final : public NameResolver {
public:
    DevHostResolver(QMap<QString, QHostAddress> hosts, std::shared_ptr<NameResolver> next)
        : m_hosts(std::move(hosts))
        , m_next(std::move(next)) {}
    Task<QList<QHostAddress>> lookup(QString host) override {
        if (auto it = m_hosts.constFind(host.toLower()); it != m_hosts.cend())
            co_return QList<QHostAddress>{*it};
        co_return co_await m_next->lookup(host);
    }

private:
    QMap<QString, QHostAddress> m_hosts;
    std::shared_ptr<NameResolver> m_next;
};

std::shared_ptr<ApiClient> makeDevApiClient(const Env& env, std::shared_ptr<DeviceKey> key,
                                            std::shared_ptr<SessionStore> sessions, Clock& clock,
                                            SecureRandom& random) {
    const QString base = checkedApiBaseUrl(
        env.get(QStringLiteral("ZM_DEV_API_BASE_URL"))
            .value_or(QString::fromUtf8(config::kApiBaseUrl.data(), qsizetype(config::kApiBaseUrl.size()))));
    QMap<QString, QHostAddress> hosts;
    for (const QString& entry : env.get(QStringLiteral("ZM_DEV_HOSTS"))
                                    .value_or(QString())
                                    .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const auto parts = entry.split(QLatin1Char('='));
        if (parts.size() == 2)
            hosts.insert(parts[0].trimmed().toLower(), QHostAddress(parts[1].trimmed()));
    }
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    if (const auto caFile = env.get(QStringLiteral("ZM_DEV_CA_FILE")); caFile && !caFile->isEmpty()) {
        auto cas = tls.caCertificates();
        cas += QSslCertificate::fromPath(*caFile);
        tls.setCaCertificates(cas);
    }
    auto resolver =
        std::make_shared<DevHostResolver>(std::move(hosts), std::make_shared<SystemNameResolver>());
    auto client = std::make_shared<ApiClient>(base, std::move(key), std::move(sessions),
                                              makeApiConnections(resolver, clock, tls), clock, random);
    return client;
}

} // namespace

const Provider<ApiClient> apiClientProvider{
    [](Ref& ref) -> std::shared_ptr<ApiClient> {
        if constexpr (config::kBuildConfig == std::string_view("dev")) {
            auto clock = ref.watch(clockProvider);
            auto random = ref.watch(secureRandomProvider);
            auto client = makeDevApiClient(*ref.watch(envProvider), ref.watch(deviceKeyProvider),
                                           ref.watch(sessionStoreProvider), *clock, *random);
            return std::shared_ptr<ApiClient>(
                client.get(), [client, clock, random](ApiClient*) mutable { client.reset(); });
        }
        const QString baseUrl = checkedApiBaseUrl();
        auto deviceKey = ref.watch(deviceKeyProvider);
        auto sessions = ref.watch(sessionStoreProvider);
        auto clock = ref.watch(clockProvider);
        auto random = ref.watch(secureRandomProvider);
        auto client = std::make_unique<ApiClient>(
            baseUrl, std::move(deviceKey), std::move(sessions),
            makeApiConnections(std::make_shared<SystemNameResolver>(), *clock), *clock, *random);
        return keepingAlive(std::move(client), clock, random);
    },
    {.name = "apiClientProvider"}};

} // namespace zm
