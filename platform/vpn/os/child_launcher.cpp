/*
 * Starts long-lived child processes with QProcess and hands them out as shared ChildProcess
 * objects. launch prepares and wraps the process, connects to its signals, starts it and suspends
 * until Qt reports a start or a failed start; the pid is set only after success. From then on Qt
 * signals settle completions that callers await: one for the exit code, and a new one for each
 * step of closeInput. The wrapper owns the QProcess but frees it through deleteLater, because a
 * killed child has to be seen ending first.
 */
#include "platform/vpn/os/child_launcher.h"

#include "core/async/completion.h"

#include <QProcess>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace zm::vpn {

namespace {

// Has to be owned by a shared_ptr, since closeInput calls shared_from_this.
class QtChildProcess final : public ChildProcess, public std::enable_shared_from_this<QtChildProcess> {
public:
    explicit QtChildProcess(QProcess* process)
        : m_process(process) {
        // The handler holds its own copy of the completion and not this object, so the end is
        // still reported after the wrapper is gone.
        QObject::connect(m_process, &QProcess::finished, m_process,
                         [exited = m_exited](int code, QProcess::ExitStatus status) mutable {
                             exited.setValue(status == QProcess::NormalExit ? code : -1);
                         });
    }

    ~QtChildProcess() override {
        // Never wait here: a running child is killed and its QProcess goes
        // away once the end has been seen (still reported to exitCode).
        if (m_process->state() == QProcess::NotRunning) {
            m_process->deleteLater();
            return;
        }
        QObject::connect(m_process, &QProcess::finished, m_process, &QObject::deleteLater);
        m_process->kill();
    }

    qint64 pid() const override { return m_pid; }
    void setPid(qint64 pid) { m_pid = pid; }

    // Bytes for an ended child are dropped without an error here; closeInput is what reports that
    // end.
    void write(const QByteArray& bytes) override {
        if (m_process->state() != QProcess::NotRunning)
            m_process->write(bytes);
    }

    Task<void> closeInput() override {
        // Keeps the object alive while suspended, even if the caller lets go of its last
        // reference.
        auto self = shared_from_this();
        while (m_process->state() != QProcess::NotRunning && m_process->bytesToWrite() > 0)
            co_await progress();
        // The loop also stops when the child ends, perhaps with bytes still unwritten, so the
        // state is looked at once more.
        if (m_process->state() == QProcess::NotRunning)
            throw ProcessError(QStringLiteral("子进程已结束，无法写入配置"));
        m_process->closeWriteChannel();
    }

    Task<int> exitCode() override {
        // Waiting on a local copy means the object may be released while its end is awaited.
        auto exited = m_exited;
        co_return co_await exited.wait();
    }

    void kill() override {
        if (m_process->state() != QProcess::NotRunning)
            m_process->kill();
    }

private:
    // Resumes on the next written chunk or on the child's end.
    Task<void> progress() {
        // A new completion for each wait, as closeInput loops; both connections are dropped
        // afterwards so that they do not pile up on the process.
        Completion<void> moved;
        const auto written = QObject::connect(m_process, &QProcess::bytesWritten, m_process,
                                              [moved](qint64) mutable { moved.setValue(); });
        const auto ended = QObject::connect(m_process, &QProcess::stateChanged, m_process,
                                            [moved](QProcess::ProcessState state) mutable {
                                                if (state == QProcess::NotRunning)
                                                    moved.setValue();
                                            });
        co_await moved.wait();
        QObject::disconnect(written);
        QObject::disconnect(ended);
    }

    QProcess* m_process;
    qint64 m_pid = 0;
    Completion<int> m_exited;
};

} // namespace

Task<std::shared_ptr<ChildProcess>> QtChildLauncher::launch(QString program, QStringList arguments,
                                                            ProcessOptions options) {
    requireAbsoluteProgram(program);
    auto* process = new QProcess;
    prepareProcess(*process, program, arguments, options);
    // Left on pipes that nobody reads, the output would pile up in QProcess's buffers for as long
    // as the child lives.
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
#ifdef Q_OS_UNIX
    // Runs in the child between fork and exec, where only async-signal-safe calls are allowed. The
    // child's pid becomes the id of its new group.
    process->setChildProcessModifier([] { ::setpgid(0, 0); });
#endif
    auto child = std::make_shared<QtChildProcess>(process);

    Completion<bool> started;
    const auto onStarted = QObject::connect(process, &QProcess::started, process,
                                            [started]() mutable { started.setValue(true); });
    const auto onError = QObject::connect(process, &QProcess::errorOccurred, process,
                                          [started](QProcess::ProcessError error) mutable {
                                              // Other errors, such as a later crash, say nothing
                                              // about the start; a crash arrives through finished.
                                              if (error == QProcess::FailedToStart)
                                                  started.setValue(false);
                                          });
    process->start();
    const bool running = co_await started.wait();
    QObject::disconnect(onStarted);
    QObject::disconnect(onError);
    if (!running)
        throw startFailure(program);
    child->setPid(process->processId());
    co_return child;
}

} // namespace zm::vpn
