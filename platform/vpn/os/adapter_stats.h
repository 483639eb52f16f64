#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_runner.h"

#include <QString>

#include <optional>

namespace zm::vpn {

// The traffic counters of a network adapter.
struct AdapterStats {
    qint64 rx = 0; // received bytes
    qint64 tx = 0; // sent bytes

    friend bool operator==(const AdapterStats&, const AdapterStats&) = default;
};

// The counters of the named adapter through Windows PowerShell, or none: for
// a name outside the interface-name rule (PowerShell is not started), a
// missing adapter, unexpected output or any failure. Never throws.
Task<std::optional<AdapterStats>> readWindowsAdapterStats(ProcessRunner& runner, const PlatformPaths& paths,
                                                          QString name);

// PowerShell's answer: two non-negative decimal integers, received then sent.
std::optional<AdapterStats> parseAdapterStats(const QString& output);

// The interface-name rule of the Xray configuration (safeInterfaceName).
bool adapterNameAllowed(const QString& name);

} // namespace zm::vpn
