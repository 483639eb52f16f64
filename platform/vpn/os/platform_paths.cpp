/*
 * Joins Windows tool paths from the folders a PlatformPaths reports, and checks a Windows folder
 * value before it is used.
 */
#include "platform/vpn/os/platform_paths.h"

#include <QDir>
#include <QRegularExpression>

namespace zm::vpn {

QString nativePath(const QString& folder, const QString& relative) {
    return QDir::toNativeSeparators(folder + QLatin1Char('/') + relative);
}

QString windowsSystem32Tool(const PlatformPaths& paths, const QString& name) {
    return nativePath(paths.systemFolder(), name);
}

QString windowsPowerShellExe(const PlatformPaths& paths) {
    return nativePath(paths.systemFolder(), QStringLiteral("WindowsPowerShell/v1.0/powershell.exe"));
}

QString sanitizeWindowsFolder(const std::optional<QString>& value) {
    static const QString fallback = QStringLiteral("C:\\Windows");
    static const QRegularExpression drivePath(
        QRegularExpression::anchoredPattern(R"([A-Za-z]:\\[^"*?<>|;]*)"));
    // "D:\Windows\" gives "D:\Windows"; a network path, or ".." anywhere, even in "C:\a..b", gives
    // the fallback.
    if (!value || !drivePath.match(*value).hasMatch() || value->contains(QLatin1String("..")))
        return fallback;
    QString folder = *value;
    if (folder.endsWith(QLatin1Char('\\')))
        folder.chop(1);
    return folder;
}

} // namespace zm::vpn
