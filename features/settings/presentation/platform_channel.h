#pragma once

#include "core/async/task.h"
#include "core/state/provider_container.h"

#include <QString>
#include <QVariant>

namespace zm::settings {

// A method call answered by the host program on a named channel, as the
// host's native plug-ins offer them.
class PlatformChannel {
public:
    virtual ~PlatformChannel() = default;
    // The answer; throws when nothing handles the channel or the call fails.
    virtual Task<QVariant> invokeMethod(QString channel, QString method) = 0;
};

// The host's channels. The Windows host answers none of the channels the
// screens call ("zomel/vpn"), so every call fails with StateError; callers
// treat the answer as optional.
class HostPlatformChannel final : public PlatformChannel {
public:
    Task<QVariant> invokeMethod(QString channel, QString method) override;
};

extern const Provider<PlatformChannel> platformChannelProvider;

} // namespace zm::settings
