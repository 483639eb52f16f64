/*
 * Runs a program to its end with QProcess and returns its exit code and decoded output. run
 * connects the signals, starts the process, closes its input and awaits one completion, which is
 * settled either by the end of the program or by a failed start. Meanwhile a ProcessStop from the
 * options holds a kill action, cleared before the result or error leaves.
 */
#include "platform/vpn/os/process_runner.h"

#include "core/async/completion.h"
#include "core/async/delete_later.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QStringDecoder>

#include <memory>
#include <stdexcept>

namespace zm::vpn {

namespace {

QString decodeSystem(const QByteArray& bytes) {
    QStringDecoder decoder(QStringDecoder::System);
    return decoder(bytes);
}

} // namespace

void requireAbsoluteProgram(const QString& program) {
    if (!QDir::isAbsolutePath(program))
        throw std::invalid_argument("programs are started by absolute path");
}

void prepareProcess(QProcess& process, const QString& program, const QStringList& arguments,
                    const ProcessOptions& options) {
    requireAbsoluteProgram(program);
    process.setProgram(program);
    process.setArguments(arguments);
    if (!options.workingDirectory.isEmpty())
        process.setWorkingDirectory(options.workingDirectory);
    if (options.environment)
        process.setProcessEnvironment(*options.environment);
}

// Names only the file, not its folder: "/usr/bin/wg" is reported as "wg".
ProcessError startFailure(const QString& program) {
    return ProcessError(QStringLiteral("无法启动程序：%1").arg(QFileInfo(program).fileName()));
}

Task<ProcessResult> QtProcessRunner::run(QString program, QStringList arguments, ProcessOptions options) {
    const std::shared_ptr<ProcessStop> stop = options.stop;
    // The default result has exit code -1, the same as for a killed program.
    if (stop && stop->requested())
        co_return ProcessResult{};
    // Deleting a QProcess inside one of its own signal handlers is unsafe, so it is freed later.
    std::unique_ptr<QProcess, DeleteLater> process(new QProcess);
    QProcess* raw = process.get();
    prepareProcess(*raw, program, arguments, options);

    Completion<ProcessResult> done;
    QObject::connect(raw, &QProcess::finished, raw,
                     [raw, done](int code, QProcess::ExitStatus status) mutable {
                         ProcessResult result;
                         result.exitCode = status == QProcess::NormalExit ? code : -1;
                         result.standardOutput = decodeSystem(raw->readAllStandardOutput());
                         result.standardError = decodeSystem(raw->readAllStandardError());
                         done.setValue(std::move(result));
                     });
    QObject::connect(raw, &QProcess::errorOccurred, raw,
                     [done, program](QProcess::ProcessError error) mutable {
                         // Only a failed start settles the error, because finished never follows
                         // it. After a crash or kill finished does come, and reports -1.
                         if (error == QProcess::FailedToStart)
                             done.setError(std::make_exception_ptr(startFailure(program)));
                     });
    // The guard becomes null once the process object is destroyed, so a late request does nothing.
    if (stop)
        stop->install([guard = QPointer<QProcess>(raw)] {
            if (guard && guard->state() != QProcess::NotRunning)
                guard->kill();
        });
    raw->start();
    // The program reads end of file at once, so a tool that waits for input does not hang.
    raw->closeWriteChannel();
    // The error is kept aside so that the stop action is cleared on both paths.
    std::exception_ptr error;
    std::optional<ProcessResult> result;
    try {
        result = co_await done.wait();
    } catch (...) {
        error = std::current_exception();
    }
    if (stop)
        stop->clear();
    if (error)
        std::rethrow_exception(error);
    co_return std::move(*result);
}

} // namespace zm::vpn
