#pragma once

#include "core/async/clock.h"
#include "platform/vpn/os/process_runner.h"

#include <memory>

namespace zm::vpn {

// How long one Windows tool (sc.exe, wg.exe, icacls.exe, PowerShell, ...) may
// run. Far above what any of them takes, even PowerShell's cold start on a
// slow machine; below it, a tool that never returns cannot block the work
// queued behind it for good.
inline constexpr Millis kToolDeadline{60'000};

// Gives every run of the runner it wraps a deadline. On expiry the program is
// killed and the caller gets what a killed program yields (exit code -1, no
// output) at once, whether or not the program has ended yet: the same failure
// as a tool that exited with an error.
class DeadlineProcessRunner final : public ProcessRunner {
public:
    DeadlineProcessRunner(std::shared_ptr<ProcessRunner> inner, std::shared_ptr<Clock> clock,
                          Millis limit = kToolDeadline);

    Task<ProcessResult> run(QString program, QStringList arguments, ProcessOptions options = {}) override;

private:
    std::shared_ptr<ProcessRunner> m_inner;
    std::shared_ptr<Clock> m_clock;
    Millis m_limit;
};

} // namespace zm::vpn
