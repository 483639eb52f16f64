/*
 * Puts a time limit on each run of another ProcessRunner. The inner run is raced against the
 * clock; if the limit passes first, its program is stopped through a ProcessStop placed in the
 * options, and the caller gets a default ProcessResult. Other errors of the inner run pass through
 * unchanged.
 */
#include "platform/vpn/os/deadline_process_runner.h"

#include "core/async/deadline.h"
#include "platform/vpn/contract/vpn_log.h"

#include <QFileInfo>

namespace zm::vpn {

DeadlineProcessRunner::DeadlineProcessRunner(std::shared_ptr<ProcessRunner> inner,
                                             std::shared_ptr<Clock> clock, Millis limit)
    : m_inner(std::move(inner))
    , m_clock(std::move(clock))
    , m_limit(limit) {}

Task<ProcessResult> DeadlineProcessRunner::run(QString program, QStringList arguments,
                                               ProcessOptions options) {
    // The run may outlast this runner: it keeps what it uses.
    const std::shared_ptr<ProcessRunner> inner = m_inner;
    const std::shared_ptr<Clock> clock = m_clock;
    const Millis limit = m_limit;
    auto stop = std::make_shared<ProcessStop>();
    // A stop the caller gave still works: it ends the program through this one.
    if (const std::shared_ptr<ProcessStop> outer = options.stop) {
        // A request made before this call is carried over, so the inner runner can see it before
        // it starts anything.
        if (outer->requested())
            stop->request();
        outer->install([stop] { stop->request(); });
    }
    options.stop = stop;
    // Taken now because program is moved into the inner run below.
    const QString name = QFileInfo(program).fileName();
    try {
        co_return co_await withDeadline(
            *clock, limit, inner->run(std::move(program), std::move(arguments), std::move(options)));
    } catch (const DeadlineExceeded&) {
    }
    stop->request();
    qCDebug(lcTools).noquote() << name << "ran past its deadline of" << limit.count() << "ms and was killed";
    co_return ProcessResult{};
}

} // namespace zm::vpn
