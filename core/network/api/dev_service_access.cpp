/*
 * Turns three environment variables into the base address, resolver and TLS settings of a dev
 * client. Listed hosts are answered from a map and other names go on to SystemNameResolver. Absent
 * variables leave the built-in address, an empty map and the default CAs.
 */
#include "core/network/api/dev_service_access.h"

#include "core/config/api_base_url.h"
#include "zm/build_config.h"

#include <QHostAddress>
#include <QMap>
#include <QSslCertificate>

namespace zm {
namespace {

class DevHostResolver final : public NameResolver {
public:
    DevHostResolver(QMap<QString, QHostAddress> hosts, std::shared_ptr<NameResolver> next)
        : m_hosts(std::move(hosts))
        , m_next(std::move(next)) {}
    Task<QList<QHostAddress>> lookup(QString host) override {
        // The map's keys are in lower case, so the lookup is lowered too; the next resolver gets
        // the host as it was given.
        if (auto it = m_hosts.constFind(host.toLower()); it != m_hosts.cend())
            co_return QList<QHostAddress>{*it};
        co_return co_await m_next->lookup(host);
    }

private:
    QMap<QString, QHostAddress> m_hosts;
    std::shared_ptr<NameResolver> m_next;
};

} // namespace

DevServiceAccess devServiceAccess(const Env& env) {
    DevServiceAccess access;
    access.baseUrl = checkedApiBaseUrl(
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
    access.resolver =
        std::make_shared<DevHostResolver>(std::move(hosts), std::make_shared<SystemNameResolver>());
    access.tls = QSslConfiguration::defaultConfiguration();
    if (const auto caFile = env.get(QStringLiteral("ZM_DEV_CA_FILE")); caFile && !caFile->isEmpty()) {
        auto cas = access.tls.caCertificates();
        // Added to the default list, not put in its place; a path that matches no file adds
        // nothing.
        cas += QSslCertificate::fromPath(*caFile);
        access.tls.setCaCertificates(cas);
    }
    return access;
}

} // namespace zm
