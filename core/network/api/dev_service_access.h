#pragma once

#include "core/network/resolver/name_resolver.h"
#include "core/storage/env.h"

#include <QSslConfiguration>
#include <QString>

#include <memory>

namespace zm {

// Dev builds only: how the client reaches the local service stand-in, read
// from the dev run's environment; release builds read none of it.
//   ZM_DEV_API_BASE_URL  the stand-in's address (default: the built-in one)
//   ZM_DEV_HOSTS         "host=address,...", looked up before the system's resolver
//   ZM_DEV_CA_FILE       a PEM file of CAs trusted beside the system's
struct DevServiceAccess {
    // Checked as the built-in address is (StateError otherwise).
    QString baseUrl;
    std::shared_ptr<NameResolver> resolver;
    QSslConfiguration tls;
};

DevServiceAccess devServiceAccess(const Env& env);

} // namespace zm
