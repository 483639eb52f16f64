#pragma once

#include "core/async/completion.h"
#include "platform/vpn/os/child_launcher.h"

#include <memory>
#include <optional>
#include <vector>

namespace zm::test {

// A child process that does nothing: it keeps what is written to it and ends
// when killed or told to.
class FakeChildProcess final : public vpn::ChildProcess {
public:
    explicit FakeChildProcess(qint64 pid)
        : m_pid(pid) {}

    qint64 pid() const override { return m_pid; }
    void write(const QByteArray& bytes) override { m_input += bytes; }
    Task<void> closeInput() override;
    Task<int> exitCode() override;
    void kill() override;

    // The child ends on its own with `code`.
    void exit(int code) { m_exit.setValue(code); }

    const QByteArray& input() const { return m_input; }
    bool inputClosed() const { return m_inputClosed; }
    bool killed() const { return m_killed; }
    bool ended() const { return m_exit.isDone(); }

    // closeInput throws ProcessError.
    bool failCloseInput = false;

private:
    qint64 m_pid;
    QByteArray m_input;
    bool m_inputClosed = false;
    bool m_killed = false;
    Completion<int> m_exit;
};

class FakeChildLauncher final : public vpn::ChildLauncher {
public:
    struct Launch {
        QString program;
        QStringList arguments;
        vpn::ProcessOptions options;
        std::shared_ptr<FakeChildProcess> child; // none when the launch failed
    };

    // The next launches throw ProcessError.
    bool failLaunch = false;
    // When given, launches wait until it completes.
    std::optional<Completion<void>> gate;

    const std::vector<Launch>& launches() const { return m_launches; }
    std::shared_ptr<FakeChildProcess> last() const {
        return m_launches.empty() ? nullptr : m_launches.back().child;
    }

    Task<std::shared_ptr<vpn::ChildProcess>> launch(QString program, QStringList arguments,
                                                    vpn::ProcessOptions options) override;

private:
    std::vector<Launch> m_launches;
    qint64 m_nextPid = 4000;
};

} // namespace zm::test
