#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/platform_paths.h"
#include "platform/vpn/os/process_runner.h"

#include <QString>

#include <QStringList>
#include <memory>

#include <functional>
#include <optional>

namespace zm::vpn {

// The folder that holds the tunnel's configuration file with its private
// key. Only SYSTEM and the Administrators group may own it or hold a rule
// in it; anything else is refused before a key is written. Cheap to copy:
// its waits run on a copy, so they never depend on the owner's lifetime.
class ConfigFolder {
public:
    ConfigFolder(std::shared_ptr<ProcessRunner> runner, const PlatformPaths& paths);

    const QString& folder() const { return m_folder; }
    const QString& configPath() const { return m_configPath; }

    // Checks and locks the folder, writes the file and locks it. Throws the
    // CONFIG_DIR_UNTRUSTED failure on every refusal. `superseded` is asked
    // after every wait: when it says so, nothing more is done and the result
    // is false. `written` is set once the file is on disk.
    Task<bool> write(QString text, std::function<bool()> superseded, bool* written);

    // Overwrites the file with zeros and deletes it, unless the folder or
    // the file is a link or the folder's owner is not trusted. Never fails.
    Task<void> wipe();

    // The owner of `path`, then the principals of its explicit and inherited
    // access rules, as security identifiers; none when they cannot be read.
    Task<std::optional<QStringList>> ownerAndAceSids(QString path);

private:
    Task<bool> writeSteps(QString text, std::function<bool()> superseded, bool* written);
    Task<void> wipeSteps();
    Task<int> icacls(QStringList arguments);

    // Shared with every copy: work in flight keeps the runner alive.
    std::shared_ptr<ProcessRunner> m_runner;
    QString m_folder;
    QString m_configPath;
    QString m_icacls;
    QString m_powerShell;
};

// LocalSystem or the Administrators group.
bool trustedPrincipal(const QString& sid);
// The PowerShell text that prints the owner and rule principals of `path`.
QString accessReadbackCommand(const QString& path);

} // namespace zm::vpn
