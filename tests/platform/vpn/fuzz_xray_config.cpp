// Feeds arbitrary documents to the Xray configuration check, the Windows
// patch and the host pins that are written into admitted documents.
#include "tests/support/fuzz_check.h"

#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/host_pins/tunnel_host_pins.h"
#include "platform/vpn/xray_config/xray_config_check.h"

#include <cstdint>

using namespace zm;
using namespace zm::vpn;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const QString message = engine_message::invalidEgressProfile();
    QString patched;
    if (!fuzz::refusedOnlyWith(message, [&] { patched = windowsRuntimeConfig(text); }))
        return 0;
    fuzz::refusedOnlyWith(message, [&] {
        checkXrayServerConfig(patched);
        fuzz::invariant(safeInterfaceName(windowsRuntimeInterfaceName(patched)), "adapter name");
        fuzz::invariant(windowsRuntimeConfig(patched) == patched, "the patch is idempotent");
    });
    fuzz::refusedOnlyWith(message, [&] {
        HostPins pins;
        for (const QString& host : xrayProxyHosts(patched))
            pins.insert(host, {QHostAddress(QStringLiteral("192.0.2.1")),
                               QHostAddress(QStringLiteral("2001:db8::1"))});
        const QString pinned = pinXrayHosts(patched, pins);
        // The engine checks a pinned document again and falls back when refused.
        checkXrayServerConfig(pinned);
    });
    return 0;
}
