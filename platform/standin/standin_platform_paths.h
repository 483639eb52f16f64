#pragma once

#include "platform/vpn/os/platform_paths.h"

namespace zm::standin {

// The Windows folders below a stand-in root on Linux:
// <root>/Windows, <root>/Windows/System32, <root>/ProgramData, <root>/program,
// <root>/Program Files/WireGuard.
class StandinPlatformPaths final : public vpn::PlatformPaths {
public:
    explicit StandinPlatformPaths(QString root);

    QString windowsFolder() const override;
    QString systemFolder() const override;
    QString programDataFolder() const override;
    QString programFolder() const override;
    QString wireGuardFolder() const override;

    const QString& root() const { return m_root; }

private:
    QString m_root;
};

} // namespace zm::standin
