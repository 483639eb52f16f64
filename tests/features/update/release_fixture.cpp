#include "tests/features/update/release_fixture.h"

#include <QSslCertificate>
#include <QSslConfiguration>

namespace zm::test {
namespace {

// Dials the stand-in port of each host in place of the URL's port.
class StandinPorts final : public ConnectionFactory {
public:
    StandinPorts(std::unique_ptr<ConnectionFactory> direct, QMap<QString, int> ports,
                 std::shared_ptr<QStringList> dialled)
        : m_direct(std::move(direct))
        , m_ports(std::move(ports))
        , m_dialled(std::move(dialled)) {}

    Task<std::unique_ptr<QTcpSocket>> connect(QUrl url, std::optional<QString> proxyHost,
                                              std::optional<quint16> proxyPort,
                                              Cancellation cancel) override {
        // Recorded before the dial, so a host is listed even when its connection then fails.
        m_dialled->append(url.host());
        // The host stays as published. One that is not in the map keeps the URL's own port, or 443
        // if it names none.
        url.setPort(m_ports.value(url.host(), url.port(443)));
        return m_direct->connect(std::move(url), std::move(proxyHost), proxyPort, std::move(cancel));
    }

private:
    std::unique_ptr<ConnectionFactory> m_direct;
    QMap<QString, int> m_ports;
    std::shared_ptr<QStringList> m_dialled;
};

} // namespace

ReleaseFixture::ReleaseFixture() {
    service.addEndpoints(standin::releaseEndpoints(board));
    service.start();
    releases.start();
    for (const std::string& host : {standin::ServiceStandin::Options{}.host, releases.host()})
        resolver->table[QString::fromStdString(host)] = {QHostAddress(QHostAddress::LocalHost)};
}

ReleaseFixture::~ReleaseFixture() {
    releases.stop();
    service.stop();
}

update::UpdateNetwork ReleaseFixture::network() {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    // This replaces the default CA list instead of adding to it. The two PEM texts can be joined
    // because fromData reads each certificate in its input.
    tls.setCaCertificates(
        QSslCertificate::fromData(QByteArray::fromStdString(service.caPem() + releases.caPem())));
    const QMap<QString, int> ports{
        {QString::fromStdString(standin::ServiceStandin::Options{}.host), service.port()},
        {QString::fromStdString(releases.host()), releases.port()},
    };
    return update::UpdateNetwork{[resolver = resolver, dialled = dialled, tls, ports] {
                                     return std::make_unique<StandinPorts>(
                                         update::makeDirectConnections(resolver, systemClock(), tls), ports,
                                         dialled);
                                 },
                                 &systemClock()};
}

QString ReleaseFixture::apiBase() {
    return QStringLiteral("https://") + QString::fromStdString(standin::ServiceStandin::Options{}.host);
}

std::vector<std::string> ReleaseFixture::releasePaths() const {
    std::vector<std::string> paths;
    for (const auto& request : releases.requests())
        paths.push_back(request.path);
    return paths;
}

} // namespace zm::test
