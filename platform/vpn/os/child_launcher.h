#pragma once

#include "core/async/task.h"
#include "platform/vpn/os/process_runner.h"

#include <QByteArray>

#include <memory>

namespace zm::vpn {

// A long-lived child process. Its standard output and error are discarded.
class ChildProcess {
public:
    virtual ~ChildProcess() = default;

    virtual qint64 pid() const = 0;
    // Queues bytes for the child's standard input.
    virtual void write(const QByteArray& bytes) = 0;
    // Closes standard input once everything written has been handed over;
    // throws ProcessError when the child ended first.
    virtual Task<void> closeInput() = 0;
    // Completes when the child ends: its exit code, -1 when it crashed or was
    // killed. May be awaited any number of times.
    virtual Task<int> exitCode() = 0;
    // Terminates the child; its end still arrives through exitCode.
    virtual void kill() = 0;
};

// Starts long-lived children: by absolute path, with an argument list, never
// through a shell, as ordinary (not detached) children.
class ChildLauncher {
public:
    virtual ~ChildLauncher() = default;
    // Completes once the child runs. Throws std::invalid_argument for a
    // relative path, ProcessError when it cannot be started.
    virtual Task<std::shared_ptr<ChildProcess>> launch(QString program, QStringList arguments,
                                                       ProcessOptions options) = 0;
};

// QProcess-based. On POSIX systems each child leads a process group of its
// own, which the process-group job of the Linux stand-in adopts.
class QtChildLauncher final : public ChildLauncher {
public:
    Task<std::shared_ptr<ChildProcess>> launch(QString program, QStringList arguments,
                                               ProcessOptions options) override;
};

} // namespace zm::vpn
