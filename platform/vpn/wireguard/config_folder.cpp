/*
 * Puts the tunnel configuration on disk in a folder whose owner and access rules are checked
 * first, and wipes it again later. Changes go through icacls and are read back through PowerShell,
 * both started by the shared process runner. The order in writeSteps matters: links are ruled out,
 * the owner is settled, the folder is locked and read back, and only then is the key written and
 * its file locked. A refusal or failed write is thrown, a superseded write returns false, and a
 * wipe swallows its errors.
 */
#include "platform/vpn/wireguard/config_folder.h"

#include "core/storage/save_file.h"
#include "platform/vpn/contract/vpn_failure.h"
#include "platform/vpn/contract/vpn_log.h"
#include "platform/vpn/os/powershell_quote.h"
#include "platform/vpn/os/windows_checks.h"
#include "platform/vpn/wireguard/wireguard_config.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

#include <algorithm>

namespace zm::vpn {

namespace {

// Written as identifiers because the names of these principals differ between Windows languages.
constexpr char kLocalSystem[] = "S-1-5-18";
constexpr char kAdministrators[] = "S-1-5-32-544";

[[noreturn]] void refuse() {
    throw failures::configDirUntrusted();
}

// Relies on ownerAndAceSids putting the owner first and never returning an empty list. A failed
// read counts as a refusal.
bool ownedByTrusted(const std::optional<QStringList>& sids) {
    return sids && trustedPrincipal(sids->front());
}

bool everyPrincipalTrusted(const std::optional<QStringList>& sids) {
    return sids && std::all_of(sids->begin(), sids->end(), trustedPrincipal);
}

} // namespace

bool trustedPrincipal(const QString& sid) {
    return sid == QLatin1String(kLocalSystem) || sid == QLatin1String(kAdministrators);
}

// "Stop" turns an error into a failed command, which ownerAndAceSids reports as none instead of a
// partial list. -LiteralPath keeps wildcard characters in the path from being expanded, and asking
// for $sid yields identifiers instead of localised names.
QString accessReadbackCommand(const QString& path) {
    return QStringLiteral(
               "$ErrorActionPreference = \"Stop\"; $sid = [System.Security.Principal.SecurityIdentifier]; "
               "$a = Get-Acl -LiteralPath ") +
           powerShellSingleQuoted(path) +
           QStringLiteral(
               "; Write-Output $a.GetOwner($sid).Value; foreach ($r in $a.GetAccessRules($true, $true, "
               "$sid)) { Write-Output $r.IdentityReference.Value }");
}

// Only computes paths; the disk is not touched. The configuration path is built from m_folder, so
// m_folder must stay declared before m_configPath.
ConfigFolder::ConfigFolder(std::shared_ptr<ProcessRunner> runner, const PlatformPaths& paths)
    : m_runner(std::move(runner))
    , m_folder(nativePath(paths.programDataFolder(), QStringLiteral("ZomelVPN")))
    , m_configPath(nativePath(m_folder, QStringLiteral("zomel.conf")))
    , m_icacls(windowsSystem32Tool(paths, QStringLiteral("icacls.exe")))
    , m_powerShell(windowsPowerShellExe(paths)) {}

Task<int> ConfigFolder::icacls(QStringList arguments) {
    const ProcessResult result = co_await m_runner->run(m_icacls, arguments);
    co_return result.exitCode;
}

// Takes the path by value, since a coroutine keeps its parameters across waits and a reference
// could dangle.
Task<std::optional<QStringList>> ConfigFolder::ownerAndAceSids(QString path) {
    const QStringList arguments{QStringLiteral("-NoProfile"), QStringLiteral("-NonInteractive"),
                                QStringLiteral("-Command"), accessReadbackCommand(path)};
    const ProcessResult result = co_await m_runner->run(m_powerShell, arguments);
    if (result.exitCode != 0)
        co_return std::nullopt;
    static const QRegularExpression lineEnd(QStringLiteral("\r?\n"));
    static const QRegularExpression sid(QRegularExpression::anchoredPattern(QStringLiteral("S-1-[0-9-]+")));
    QStringList sids;
    // "S-1-5-18\r\nS-1-5-32-544\r\n" splits into three pieces: the owner, one rule's principal and
    // an empty end that is skipped.
    for (const QString& line : result.standardOutput.split(lineEnd)) {
        const QString entry = line.trimmed();
        if (entry.isEmpty())
            continue;
        // One unexpected line voids the whole result, so a principal that could not be read as an
        // identifier is never silently left out.
        if (!sid.match(entry).hasMatch())
            co_return std::nullopt;
        sids.push_back(entry);
    }
    if (sids.isEmpty())
        co_return std::nullopt;
    co_return sids;
}

// `written` is set right after a `superseded` check that said no, so its target must live for as
// long as `superseded` can answer no.
Task<bool> ConfigFolder::write(QString text, std::function<bool()> superseded, bool* written) {
    // A copy: the owner may be gone when a command ends (`superseded` says so).
    ConfigFolder self = *this;
    co_return co_await self.writeSteps(std::move(text), std::move(superseded), written);
}

Task<bool> ConfigFolder::writeSteps(QString text, std::function<bool()> superseded, bool* written) {
    // Has to come first: QFileInfo::exists follows symbolic links and would answer for the target.
    if (isLinkOrReparsePoint(m_folder))
        refuse();
    if (QFileInfo::exists(m_folder)) {
        const auto sids = co_await ownerAndAceSids(m_folder);
        if (superseded())
            co_return false;
        // A folder with another owner is refused, not taken over. On Windows an owner can change
        // the access rules at any time, so locking alone would not hold.
        if (!ownedByTrusted(sids))
            refuse();
    } else {
        if (!QDir().mkpath(m_folder))
            throw Error(QStringLiteral("无法创建配置目录"));
        // mkpath also succeeds when the directory already exists, so a link that appeared since
        // the first check has to be ruled out again.
        if (isLinkOrReparsePoint(m_folder))
            refuse();
        // A new folder belongs to the account that created it, which need not be one of the two
        // accepted owners. The "*" tells icacls that an identifier follows.
        const QStringList takeOwnership{m_folder, QStringLiteral("/setowner"),
                                        QStringLiteral("*S-1-5-32-544")};
        const int code = co_await icacls(takeOwnership);
        if (superseded())
            co_return false;
        if (code != 0)
            refuse();
    }
    // /inheritance:r drops the inherited rules, and /grant:r replaces earlier grants of the named
    // principals only. (OI)(CI) passes full control on to files and subfolders.
    const QStringList lockFolder{m_folder,
                                 QStringLiteral("/inheritance:r"),
                                 QStringLiteral("/grant:r"),
                                 QStringLiteral("*S-1-5-18:(OI)(CI)F"),
                                 QStringLiteral("/grant:r"),
                                 QStringLiteral("*S-1-5-32-544:(OI)(CI)F")};
    const int locked = co_await icacls(lockFolder);
    if (superseded())
        co_return false;
    if (locked != 0)
        refuse();
    // Success of icacls is not enough: an explicit rule for someone else, such as S-1-5-32-545,
    // survives the commands above and is found only by this second reading.
    const auto sids = co_await ownerAndAceSids(m_folder);
    if (superseded())
        co_return false;
    if (!ownedByTrusted(sids) || !everyPrincipalTrusted(sids))
        refuse();
    // QSaveFile would follow a symbolic link and replace its target. There is no wait between this
    // check and the write.
    if (isLinkOrReparsePoint(m_configPath))
        refuse();

    const QByteArray bytes = wireGuardConfigBytes(text);
    QSaveFile file(m_configPath);
    if (!file.open(QIODevice::WriteOnly) || !writeAndCommit(file, bytes))
        throw Error(QStringLiteral("无法写入隧道配置"));
    *written = true;
    // The key is on disk from here on, and neither a false result nor an exception removes it.
    // `*written` tells the caller that there is something to wipe.
    const QStringList lockFile{m_configPath,
                               QStringLiteral("/inheritance:r"),
                               QStringLiteral("/grant:r"),
                               QStringLiteral("*S-1-5-18:F"),
                               QStringLiteral("/grant:r"),
                               QStringLiteral("*S-1-5-32-544:F")};
    const int fileLocked = co_await icacls(lockFile);
    if (superseded())
        co_return false;
    if (fileLocked != 0)
        refuse();
    co_return true;
}

Task<void> ConfigFolder::wipe() {
    ConfigFolder self = *this;
    co_await self.wipeSteps();
}

Task<void> ConfigFolder::wipeSteps() {
    try {
        if (isLinkOrReparsePoint(m_folder) || isLinkOrReparsePoint(m_configPath) ||
            !QFileInfo(m_configPath).isFile())
            co_return;
        // Only the owner counts here: unlike in writeSteps, a foreign access rule does not stop
        // the wipe.
        const auto sids = co_await ownerAndAceSids(m_folder);
        if (!ownedByTrusted(sids))
            co_return;
        // The key must not stay readable on the disk after the file is gone.
        QFile file(m_configPath);
        // ReadWrite keeps the content. Opening with WriteOnly alone would truncate the file, its
        // size would be 0 and no zeros would be written.
        if (file.open(QIODevice::ReadWrite)) {
            file.write(QByteArray(file.size(), '\0'));
            file.flush();
            file.close();
        }
        // Runs even if the file could not be opened for overwriting.
        file.remove();
    } catch (...) {
        // Wiping is best effort on every path that calls it.
        logSwallowed(lcWireGuard(), "wipe", std::current_exception());
    }
}

} // namespace zm::vpn
