#pragma once

#include "core/async/clock.h"
#include "core/network/http/connection_factory.h"

#include <QSslConfiguration>

#include <memory>
#include <optional>

namespace zm {

class NameResolver;

// The API client's connection stack: an address memory with an empty host
// table and a 3 s lookup time-out over `resolver` and Qt sockets whose TLS
// trusts the CA certificates of `tls` (the system's when none is given).
std::unique_ptr<ConnectionFactory> makeApiConnections(std::shared_ptr<NameResolver> resolver, Clock& clock,
                                                      std::optional<QSslConfiguration> tls = std::nullopt);

} // namespace zm
