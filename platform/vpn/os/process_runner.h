#pragma once

#include "core/async/task.h"
#include "core/errors/errors.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QProcess;

namespace zm::vpn {

// Lets whoever started a run end its program early. The runner installs how
// to end the program for as long as it runs; a run that is asked before its
// program has started does not start it.
class ProcessStop {
public:
    void request() {
        m_requested = true;
        if (auto stop = std::exchange(m_stop, {}))
            stop();
    }
    bool requested() const { return m_requested; }

    // Runner side.
    void install(std::function<void()> stop) { m_stop = std::move(stop); }
    void clear() { m_stop = {}; }

private:
    std::function<void()> m_stop;
    bool m_requested = false;
};

struct ProcessOptions {
    // Empty: the program's own working folder.
    QString workingDirectory;
    // None: the program's own environment; otherwise exactly these variables.
    std::optional<QProcessEnvironment> environment;
    // When given, a request kills the program; the run then ends as for a
    // killed program (exit code -1).
    std::shared_ptr<ProcessStop> stop;
};

struct ProcessResult {
    // -1 when the process crashed or was killed.
    int exitCode = -1;
    // Both decoded in the system code page.
    QString standardOutput;
    QString standardError;
};

// A child process could not be started (missing file, access denied) or its
// standard input could not be handed over.
class ProcessError : public Error {
public:
    using Error::Error;
};

// Runs a program to its end: by absolute path, with an argument list, never
// through a shell. The program's standard input is closed at once.
class ProcessRunner {
public:
    virtual ~ProcessRunner() = default;
    // Throws std::invalid_argument for a relative path, ProcessError when the
    // program cannot be started.
    virtual Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) = 0;
};

class QtProcessRunner final : public ProcessRunner {
public:
    Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) override;
};

// Refuses a program that is not given by absolute path, so that nothing is
// looked up through the search path.
void requireAbsoluteProgram(const QString& program);

// Sets program, arguments, working folder and environment on a QProcess,
// after requireAbsoluteProgram.
void prepareProcess(QProcess& process, const QString& program, const QStringList& arguments,
                    const ProcessOptions& options);

// The error of a program that cannot be started.
ProcessError startFailure(const QString& program);

} // namespace zm::vpn
