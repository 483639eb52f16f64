/*
 * Stands in for a host that handles no channel: each call ends in StateError.
 */
#include "features/settings/presentation/platform_channel.h"

#include "core/errors/errors.h"

namespace zm::settings {

Task<QVariant> HostPlatformChannel::invokeMethod(QString channel, QString method) {
    throw StateError(QStringLiteral("宿主程序没有处理 %1 的 %2").arg(channel, method));
    // The unreachable co_return makes this body a coroutine, so the error travels through the
    // task.
    co_return QVariant();
}

const Provider<PlatformChannel> platformChannelProvider{
    [](Ref&) { return std::make_shared<HostPlatformChannel>(); }, {.name = "platformChannelProvider"}};

} // namespace zm::settings
