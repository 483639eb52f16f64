/*
 * Maps each Windows folder to a fixed subfolder of one root given at construction. The root is the
 * only state: every getter passes it with its own relative name to vpn::nativePath and builds the
 * path anew on each call.
 */
#include "platform/standin/standin_platform_paths.h"

namespace zm::standin {

StandinPlatformPaths::StandinPlatformPaths(QString root)
    : m_root(std::move(root)) {}

QString StandinPlatformPaths::windowsFolder() const {
    return vpn::nativePath(m_root, QStringLiteral("Windows"));
}

QString StandinPlatformPaths::systemFolder() const {
    return vpn::nativePath(m_root, QStringLiteral("Windows/System32"));
}

QString StandinPlatformPaths::programDataFolder() const {
    return vpn::nativePath(m_root, QStringLiteral("ProgramData"));
}

QString StandinPlatformPaths::programFolder() const {
    return vpn::nativePath(m_root, QStringLiteral("program"));
}

QString StandinPlatformPaths::wireGuardFolder() const {
    return vpn::nativePath(m_root, QStringLiteral("Program Files/WireGuard"));
}

} // namespace zm::standin
