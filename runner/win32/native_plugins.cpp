/*
 * Walks a table that pairs registrar names with registration functions and connects each plug-in
 * to the engine through the embedding table.
 */
#include "runner/win32/native_plugins.h"

#include "runner/embedding/zm_plugin_services.h"
#include "runner/plugins/local_auth/local_auth_plugin.h"
#include "runner/plugins/secure_storage/secure_storage_plugin.h"
#include "runner/plugins/share/share_plugin.h"
#include "runner/plugins/url_launcher/url_launcher_plugin.h"

namespace zm::win32 {

void RegisterNativePlugins(const ZmEmbeddingV1& embedding, ZmEngine* engine) {
    // The array order is the registration order, so a new plug-in's row also fixes when it
    // registers.
    const struct {
        const char* registrarName;
        void (*registerPlugin)(ZmPluginRegistrar*);
    } plugins[] = {
        {ZM_SECURE_STORAGE_PLUGIN, plugins::registerSecureStoragePlugin},
        {ZM_LOCAL_AUTH_PLUGIN, plugins::registerLocalAuthPlugin},
        {ZM_URL_LAUNCHER_PLUGIN, plugins::registerUrlLauncherPlugin},
        {ZM_SHARE_PLUGIN, plugins::registerSharePlugin},
    };
    for (const auto& plugin : plugins)
        if (ZmPluginRegistrar* registrar = embedding.registrarForPlugin(engine, plugin.registrarName))
            plugin.registerPlugin(registrar);
}

} // namespace zm::win32
