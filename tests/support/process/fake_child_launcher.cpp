/*
 * Stands in for real child processes. A launch is recorded first, then may wait at the gate, fail,
 * or yield a child whose end is a completion set by exit() or kill().
 */
#include "tests/support/process/fake_child_launcher.h"

namespace zm::test {

Task<void> FakeChildProcess::closeInput() {
    if (failCloseInput || m_exit.isDone())
        throw vpn::ProcessError(QStringLiteral("子进程已结束，无法写入配置"));
    m_inputClosed = true;
    co_return;
}

Task<int> FakeChildProcess::exitCode() {
    auto exit = m_exit;
    co_return co_await exit.wait();
}

void FakeChildProcess::kill() {
    if (m_exit.isDone())
        return;
    // A child that has already ended keeps its exit code and is not marked killed.
    m_killed = true;
    m_exit.setValue(-1);
}

Task<std::shared_ptr<vpn::ChildProcess>> FakeChildLauncher::launch(QString program, QStringList arguments,
                                                                   vpn::ProcessOptions options) {
    vpn::requireAbsoluteProgram(program);
    m_launches.push_back(Launch{program, arguments, options, nullptr});
    // An index, not a reference: another launch during the wait below may reallocate the vector.
    const std::size_t index = m_launches.size() - 1;
    if (gate) {
        auto waitFor = *gate;
        co_await waitFor.wait();
    }
    if (failLaunch)
        throw vpn::ProcessError(QStringLiteral("无法启动程序"));
    auto child = std::make_shared<FakeChildProcess>(m_nextPid += 4);
    m_launches[index].child = child;
    co_return child;
}

} // namespace zm::test
