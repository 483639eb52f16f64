#pragma once

#include "runner/embedding/zm_embedding.h"
#include "runner/embedding/zm_plugin_services.h"

namespace zm::plugins {

// Opens https links with the user's browser; nothing else.
void registerUrlLauncherPlugin(ZmPluginRegistrar* registrar);
const ZmUrlLauncherServiceV1& urlLauncherService();

} // namespace zm::plugins
