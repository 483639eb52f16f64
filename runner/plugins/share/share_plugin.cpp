/*
 * Publishes a share service table that holds just a zero, with no function behind it.
 */
#include "runner/plugins/share/share_plugin.h"

#include "runner/embedding/zm_plugin_services.h"

namespace zm::plugins {

namespace {
const ZmShareServiceV1 kService{0};
}

void registerSharePlugin(ZmPluginRegistrar* registrar) {
    registrar->publish(registrar, ZM_PLUGIN_SERVICE_VERSION, &kService);
}

} // namespace zm::plugins
