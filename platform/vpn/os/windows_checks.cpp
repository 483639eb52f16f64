/*
 * Answers questions about the machine and the installation with free functions that keep no state.
 * Where an answer cannot be had, a plain default stands in: no administrator when the tool cannot
 * start, no link when the reparse query yields nothing.
 */
#include "platform/vpn/os/windows_checks.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include "platform/win32/reparse_point.h"
#endif

namespace zm::vpn {

Task<bool> windowsIsAdministrator(ProcessRunner& runner, const PlatformPaths& paths) {
    const QString net = windowsSystem32Tool(paths, QStringLiteral("net.exe"));
    const QStringList arguments{QStringLiteral("session")};
    std::optional<ProcessResult> result;
    try {
        result = co_await runner.run(net, arguments);
    } catch (const ProcessError&) {
        co_return false;
    }
    co_return result->exitCode == 0;
}

bool windowsXrayBinariesReady(const QString& folder) {
    return QFileInfo(nativePath(folder, QStringLiteral("xray.exe"))).isFile() &&
           QFileInfo(nativePath(folder, QStringLiteral("wintun.dll"))).isFile();
}

QString defaultXrayDirectory() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    // canonicalPath is empty when the file cannot be found; the unresolved folder then stands in,
    // so links may remain in the result.
    const QString resolved = program.canonicalPath();
    return QDir::toNativeSeparators(resolved.isEmpty() ? program.absolutePath() : resolved);
}

bool isLinkOrReparsePoint(const QString& path) {
#ifdef Q_OS_WIN
    return win32::isReparsePoint(QDir::toNativeSeparators(path).toStdWString()).value_or(false);
#else
    return QFileInfo(path).isSymLink();
#endif
}

} // namespace zm::vpn
