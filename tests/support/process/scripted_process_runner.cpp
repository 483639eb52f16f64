/*
 * Answers process calls from rules. Each call with an absolute program is recorded, then takes the
 * first matching rule with uses left, whose answer may wait, throw or return a result.
 */
#include "tests/support/process/scripted_process_runner.h"

#include <gtest/gtest.h>

namespace zm::test {

ScriptedProcessRunner& ScriptedProcessRunner::on(QString program, QStringList argumentsPrefix, Answer answer,
                                                 int times) {
    m_rules.push_back(Rule{std::move(program), std::move(argumentsPrefix), std::move(answer), times});
    return *this;
}

Task<vpn::ProcessResult> ScriptedProcessRunner::run(QString program, QStringList arguments,
                                                    vpn::ProcessOptions options) {
    vpn::requireAbsoluteProgram(program);
    m_calls.push_back(Call{program, arguments, options});
    std::optional<Answer> answer;
    for (Rule& rule : m_rules) {
        // mid() stops at the end of the list, so a call with fewer arguments than the prefix does
        // not match. A rule added with times 2 drops to 0 after two calls, and later calls fall
        // through to the next match; a negative count never changes.
        if (rule.remaining == 0 || rule.program != program ||
            arguments.mid(0, rule.prefix.size()) != rule.prefix)
            continue;
        if (rule.remaining > 0)
            --rule.remaining;
        // A copy, since on() may grow the rules while this call waits at its gate.
        answer = rule.answer;
        break;
    }
    if (!answer) {
        ADD_FAILURE() << "unscripted process call: " << program.toStdString() << " "
                      << arguments.join(QLatin1Char(' ')).toStdString();
        co_return vpn::ProcessResult{1, {}, {}};
    }
    if (answer->gate) {
        ++m_pending;
        co_await answer->gate->wait();
        --m_pending;
    }
    if (answer->failToStart)
        throw vpn::ProcessError(QStringLiteral("无法启动程序"));
    co_return vpn::ProcessResult{answer->exitCode, answer->standardOutput, answer->standardError};
}

} // namespace zm::test
