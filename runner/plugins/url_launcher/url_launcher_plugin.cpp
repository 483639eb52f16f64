/*
 * Hands a link to the Windows shell once isLaunchableUrl accepts it, and publishes that function
 * as a service table; 1 means the shell took the link, 0 that it was refused.
 */
#include "runner/plugins/url_launcher/url_launcher_plugin.h"

#include "runner/rules/url_rule.h"
#include "runner/win32/wide_text.h"

#include <windows.h>

#include <shellapi.h>

namespace zm::plugins {

namespace {
int32_t launch(const char* url) {
    if (url == nullptr || !runner::isLaunchableUrl(url))
        return 0;
    const std::wstring wide = win32::utf8ToWide(url);
    if (wide.empty())
        return 0;
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW reports success as a value above 32; 2, for example, means file not found and
    // gives 0.
    return result > 32 ? 1 : 0;
}

const ZmUrlLauncherServiceV1 kService{launch};
} // namespace

const ZmUrlLauncherServiceV1& urlLauncherService() {
    return kService;
}

void registerUrlLauncherPlugin(ZmPluginRegistrar* registrar) {
    registrar->publish(registrar, ZM_PLUGIN_SERVICE_VERSION, &kService);
}

} // namespace zm::plugins
