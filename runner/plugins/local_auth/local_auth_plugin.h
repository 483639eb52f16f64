#pragma once

#include "runner/embedding/zm_embedding.h"
#include "runner/embedding/zm_plugin_services.h"

namespace zm::plugins {

// The user's consent through Windows Hello; yes only for a verified user.
void registerLocalAuthPlugin(ZmPluginRegistrar* registrar);
const ZmLocalAuthServiceV1& localAuthService();

} // namespace zm::plugins
