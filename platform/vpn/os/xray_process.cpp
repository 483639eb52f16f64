/*
 * Starts a child process with an environment cut down to a fixed allow list. The filtered
 * variables and the working directory go into the options, and the launcher's result or exception
 * passes straight to the caller.
 */
#include "platform/vpn/os/xray_process.h"

namespace zm::vpn {

namespace {

bool allowed(const QString& name) {
    for (const char* entry : kXrayEnvironmentAllowList)
        if (name.compare(QLatin1String(entry), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QProcessEnvironment xrayChildEnvironment(const QProcessEnvironment& own) {
    QProcessEnvironment child;
    for (const QString& name : own.keys())
        if (allowed(name))
            child.insert(name, own.value(name));
    return child;
}

// The launcher and `own` are held by reference, so both must live until the task is done.
Task<std::shared_ptr<SpawnedXray>> launchXrayProcess(ChildLauncher& launcher, const QProcessEnvironment& own,
                                                     QString executable, QStringList arguments,
                                                     QString workingDirectory) {
    ProcessOptions options;
    options.workingDirectory = std::move(workingDirectory);
    options.environment = xrayChildEnvironment(own);
    co_return co_await launcher.launch(std::move(executable), std::move(arguments), std::move(options));
}

} // namespace zm::vpn
