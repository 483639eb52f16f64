#pragma once

// What reaches the service stand-in from a test's container: the name
// lookup of its host and the app's API client, signing real requests.
#include "core/network/api/api_client_factory.h"
#include "core/network/api/api_client_provider.h"
#include "core/providers/core_providers.h"
#include "tests/core/network/support/fixed_resolver.h"
#include "tests/support/stretched_clock.h"
#include "tools/service-standin/service_standin.h"

#include <QSslCertificate>

namespace zm::test {

// Finds the stand-in's host on this machine.
inline std::shared_ptr<FixedResolver> standinResolver() {
    auto resolver = std::make_shared<FixedResolver>();
    resolver->table[QString::fromStdString(standin::ServiceStandin::Options{}.host)] = {
        QHostAddress(QHostAddress::LocalHost)};
    return resolver;
}

// The API client against the started stand-in, trusting its CA alone. Its
// time-outs are stretched: the stand-in is slow, never gone.
inline Override standinApiClient(const standin::ServiceStandin& standin,
                                 std::shared_ptr<NameResolver> resolver) {
    const QString base = QString::fromStdString(standin.baseUrl());
    return apiClientProvider.overrideWith([&standin, base, resolver](Ref& ref) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(QSslCertificate::fromData(QByteArray::fromStdString(standin.caPem())));
        return std::make_shared<ApiClient>(
            base, ref.watch(deviceKeyProvider), ref.watch(sessionStoreProvider),
            makeApiConnections(resolver, loadTolerantClock(), tls), loadTolerantClock(), systemRandom());
    });
}

} // namespace zm::test
