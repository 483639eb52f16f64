#pragma once

#include "core/async/completion.h"
#include "platform/vpn/os/process_runner.h"

#include <optional>
#include <vector>

namespace zm::test {

// A ProcessRunner that answers from a script and records every call. A call
// that no rule answers fails the running test and gets exit code 1.
class ScriptedProcessRunner final : public vpn::ProcessRunner {
public:
    struct Call {
        QString program;
        QStringList arguments;
        vpn::ProcessOptions options;
    };

    struct Answer {
        int exitCode = 0;
        QString standardOutput;
        QString standardError;
        // Throw ProcessError, as for a program that cannot be started.
        bool failToStart = false;
        // When given, the answer waits until it completes.
        std::optional<Completion<void>> gate;
    };

    // Answers calls of `program` (exact path) whose arguments begin with
    // `argumentsPrefix`, `times` times (negative: always). Rules are tried in
    // the order they were added.
    ScriptedProcessRunner& on(QString program, QStringList argumentsPrefix, Answer answer, int times = -1);

    const std::vector<Call>& calls() const { return m_calls; }
    // Calls still waiting at a gate.
    int pending() const { return m_pending; }

    Task<vpn::ProcessResult> run(QString program, QStringList arguments,
                                 vpn::ProcessOptions options = {}) override;

private:
    struct Rule {
        QString program;
        QStringList prefix;
        Answer answer;
        int remaining;
    };

    std::vector<Rule> m_rules;
    std::vector<Call> m_calls;
    int m_pending = 0;
};

} // namespace zm::test
