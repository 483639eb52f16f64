#pragma once

#include "core/async/clock.h"
#include "core/async/task.h"
#include "core/network/resolver/name_resolver.h"

#include <QHostAddress>
#include <QList>
#include <QSslCertificate>
#include <QStringList>

#include <optional>

namespace zm::vpn {

// Whether HTTPS really works through the tunnel adapter.
class TunnelCheck {
public:
    virtual ~TunnelCheck() = default;
    // True when one endpoint answered 204 or 200; never throws.
    virtual Task<bool> probe() = 0;
};

struct TunnelCheckSettings {
    // "https://" + host + path, tried in order. A port in the address
    // replaces 443 (for loopback tests).
    QStringList endpoints;
    // Every connection starts from this address: the TUN adapter's own.
    QHostAddress localAddress;
    // None: the system's trusted roots.
    std::optional<QList<QSslCertificate>> trustedRoots;
};

// The build's connectivity-check endpoints from 172.19.0.1, system roots.
TunnelCheckSettings defaultTunnelCheckSettings();

// One plain HTTP/1.1 GET over TLS per endpoint: TCP from the bound address
// (8 s to connect, 10 s including the name lookup), TLS with the endpoint's
// host name sent and verified (10 s), then the answer until the server
// closes (10 s without data ends it), of which only the first 128 bytes and
// one more chunk are kept.
class HttpsTunnelCheck final : public TunnelCheck {
public:
    HttpsTunnelCheck(Clock& clock, NameResolver& resolver,
                     TunnelCheckSettings settings = defaultTunnelCheckSettings());

    Task<bool> probe() override;

private:
    Task<bool> probeEndpoint(QString endpoint);

    Clock& m_clock;
    NameResolver& m_resolver;
    TunnelCheckSettings m_settings;
};

// True when the first 80 bytes of the answer start with the status line
// "HTTP/1.0" or "HTTP/1.1" and the code 204 or 200.
bool tunnelCheckAnswerAccepted(const QByteArray& answer);

} // namespace zm::vpn
