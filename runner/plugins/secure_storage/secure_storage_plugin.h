#pragma once

#include "runner/embedding/zm_embedding.h"
#include "runner/embedding/zm_plugin_services.h"

namespace zm::plugins {

// Entries protected with DPAPI for the current Windows user.
void registerSecureStoragePlugin(ZmPluginRegistrar* registrar);
const ZmSecureStorageServiceV1& secureStorageService();

} // namespace zm::plugins
